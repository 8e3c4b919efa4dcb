// Scenes 0 and 1, the line and the dot scope, and the trails that climb
// away from the dots. Each erases its last frame by drawing it in colour 1.
#include <cstring>

#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "scenes/scenes.h"
#include "scenes/truncate.h"

// Offsets of the trail dots from the scope offsets; entries 1..9 are also
// the comet heights of scene 7.
float trail_0[320];
float trail_1[320];

void new_scope_offsets()
{
    scope_offset_0 = (int16_t)(100 - random_below(101));
    scope_offset_1 = (int16_t)(100 - random_below(100));
}

void reset_scope_state()
{
    std::memset(trail_0, 0, sizeof trail_0);
    std::memset(trail_1, 0, sizeof trail_1);
}

// Channel 0 hangs from its offset (a larger sample lies lower), channel 1
// stands on the bottom edge (a larger sample lies higher).
static inline int16_t row_0(int16_t s) { return (int16_t)(s + scope_offset_0); }
static inline int16_t row_1(int16_t s) { return (int16_t)(200 - (s + scope_offset_1)); }

// The erase passes of both scopes repaint what oszi_array holds, so the
// copy always covers every column, whatever the column settings.
static void keep_frame()
{
    std::memcpy(oszi_array[0], array[0], 320);
    std::memcpy(oszi_array[1], array[1], 320);
}

void scene_dot_scope()
{
    const uint8_t* old0 = oszi_array[0];
    const uint8_t* old1 = oszi_array[1];
    for (int16_t x = scope_x_from; x < scope_x_to; x++) {
        put_pixel(x, row_0(old0[x]), 1);
        put_pixel(x, row_1(old1[x]), 1);
    }
    keep_frame();
    for (int16_t x = scope_x_from; x < scope_x_to; x++) {
        int16_t a = old0[x];
        int16_t b = old1[x];
        put_pixel(x, row_0(a), (int16_t)((a + 11) & 0xFF));
        put_pixel(x, row_1(b), (int16_t)((11 - b) & 0xFF));
    }
}

void scene_line_scope()
{
    const uint8_t* old0 = oszi_array[0];
    const uint8_t* old1 = oszi_array[1];
    wait_retrace();
    // Each segment named by its right end here and by its left end below:
    // the same segments either way.
    for (int16_t x = (int16_t)(scope_x_from + 1); x < scope_x_to; x++) {
        draw_line((int16_t)(x - 1), row_0(old0[x - 1]), x, row_0(old0[x]), 1);
        draw_line((int16_t)(x - 1), row_1(old1[x - 1]), x, row_1(old1[x]), 1);
    }
    keep_frame();
    wait_retrace();
    for (int16_t x = scope_x_from; x < scope_x_to - 1; x++) {
        int16_t a = old0[x];
        int16_t b = old1[x];
        draw_line(x, row_0(a), (int16_t)(x + 1), row_0(old0[x + 1]), (int16_t)(a / 2 + 11));
        draw_line(x, row_1(b), (int16_t)(x + 1), row_1(old1[x + 1]), (int16_t)((245 - b / 2) & 0xFF));
    }
}

// A trail dot restarts from the current sample once it leaves its band.
static inline void restart_outside_band(float& trail, uint8_t sample)
{
    if (trail >= 198.0f || trail <= 1.0f) trail = sample;
}

void overlay_scope_trails()
{
    for (int16_t x = 0; x < 320; x++) {
        uint8_t a = array[0][x];
        uint8_t b = array[1][x];
        put_pixel(x, trunc_i16(scope_offset_0 + trail_0[x]), 1);
        put_pixel(x, trunc_i16(200 - (scope_offset_1 + trail_1[x])), 1);
        trail_0[x] = trail_0[x] - (a / 16);
        trail_1[x] = trail_1[x] + (b / 16);
        restart_outside_band(trail_0[x], a);
        restart_outside_band(trail_1[x], b);
        put_pixel(x, trunc_i16(scope_offset_0 + trail_0[x]), a);
        put_pixel(x, trunc_i16(200 - (scope_offset_1 + trail_1[x])), b);
    }
}
