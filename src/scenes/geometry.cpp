#include "scenes/scenes.h"
// placeholder
const CubePoint cube_vertices[8] = {};
const uint8_t cube_path[16] = {};
CubePoint cube_projected[8];
void scene_radial_lines() {}
void scene_cube() {}
