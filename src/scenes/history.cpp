#include "scenes/scenes.h"
// placeholder
void scene_comets() {}
void scene_waterfall() {}
void scene_peak_matrix() {}
