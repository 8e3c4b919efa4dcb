#include "scenes/scenes.h"
// placeholder
float trail_0[320];
float trail_1[320];
void scene_line_scope() {}
void scene_dot_scope() {}
void overlay_scope_trails() {}
