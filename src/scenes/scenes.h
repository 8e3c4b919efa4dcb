// The scene renderers, what picking a scene does (pick_ by the scheduler,
// key_ by its key), the overlays and the palette effects; scene_table.h
// lists the scenes by number.
#pragma once
#include <cstdint>

// Oscilloscopes.
extern float trail_0[320];
extern float trail_1[320];
void scene_line_scope();
void scene_dot_scope();
void overlay_scope_trails();
void new_scope_offsets();
void reset_scope_state();  // trails back to 0.0 (tests)

// Spectra.
extern float peak_base_0[160];
extern float peak_base_1[160];
extern float peak_rise_0[256];
extern float peak_rise_1[256];
extern int16_t spectrogram_column;
void scene_spectrum_bars();
void overlay_climbing_peaks();
void scene_spectrum_fan();
void scene_spectrogram(int16_t blur);
void scene_level_meters();
void pick_fan();
void run_spectrogram();       // with blur_on
void reset_spectrum_state();  // peaks back to 0.0, spectrogram to column 0 (tests)

// History.
void scene_comets();
void scene_waterfall();
void scene_peak_matrix();
void pick_comets();
void pick_waterfall();
void key_waterfall();
void pick_peak_matrix();
void key_peak_matrix();

// Geometry.
struct CubePoint {
    int16_t x, y, z;
};
extern const CubePoint cube_vertices[8];
extern const uint8_t cube_path[16];
extern CubePoint cube_projected[8];
extern float cube_scale;  // the last frame's scale, 1.5..2.5
// One model corner pushed by the displacements c0 (up) and c1 (right), turned
// by the current angles, projected and scaled; relative to the screen centre.
CubePoint project_cube_vertex(const CubePoint& model, int32_t c0, int32_t c1);
void scene_radial_lines();
void scene_cube();
void pick_cube();

// Screen effects.
void scene_scrolling_trace();
void scene_row_shift();
void scene_circles();
// With the blur each carries while blur_on is set.
void run_scrolling_trace();
void run_row_shift();
void pick_circles();
void overlay_noise_dots();

// Palette effects and the beat flash.
void random_palette();
void pulse_palette();
void beat_flash();
// What the flash and the scheduler both draw: a flash text at a random place
// and colour (the empty slot draws nothing), and the picture at (x, y), only
// the rows its buffer holds.
void draw_random_flash_text();
void draw_picture(int16_t x, int16_t y);
