#include "scenes/scenes.h"
// placeholder
void scene_scrolling_trace() {}
void scene_row_shift() {}
void scene_circles() {}
void overlay_noise_dots() {}
