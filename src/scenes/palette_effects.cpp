#include "scenes/scenes.h"
// placeholder
void random_palette() {}
void pulse_palette() {}
void beat_flash() {}
