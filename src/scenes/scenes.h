// The scene renderers, the overlays and the palette effects.
#pragma once
#include <cstdint>

// The scenes by the numbers `scene` holds.
enum SceneNumber : int16_t {
    SCENE_LINE_SCOPE = 0,
    SCENE_DOT_SCOPE = 1,
    SCENE_BARS = 2,
    SCENE_SCROLLING_TRACE = 3,
    SCENE_ROW_SHIFT = 4,
    SCENE_CIRCLES = 5,
    SCENE_BEAT_WAIT = 6,
    SCENE_COMETS = 7,
    SCENE_FAN = 8,
    SCENE_RADIAL_LINES = 9,
    SCENE_WATERFALL = 10,
    SCENE_PEAK_MATRIX = 11,
    SCENE_SPECTROGRAM = 12,
    SCENE_LEVEL_METERS = 13,
    SCENE_CUBE = 14,
    SCENE_COUNT = 15
};

// Oscilloscopes.
extern float trail_0[320];
extern float trail_1[320];
void scene_line_scope();
void scene_dot_scope();
void overlay_scope_trails();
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
void reset_spectrum_state();  // peaks back to 0.0, spectrogram to column 0 (tests)

// History.
void scene_comets();
void scene_waterfall();
void scene_peak_matrix();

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

// Screen effects.
void scene_scrolling_trace();
void scene_row_shift();
void scene_circles();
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
