// Scenes 3, 4 and 5 and the noise dots: effects that work on what is already
// on the screen. The scroll and the row shift move video memory in blocks.
#include "scenes/scenes.h"

#include <cstring>

#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "platform/pc.h"

static int16_t level(int i) { return (int16_t)((array[0][i] + array[1][i]) / 4); }

void scene_scrolling_trace()
{
    uint8_t* screen = video_window();
    std::memmove(screen, screen + 4 * 320, 196 * 320);
    std::memset(screen + 196 * 320, 1, 4 * 320);

    int16_t colour = random_below(256);
    for (int16_t x = 1; x < 320; x++)
        draw_line((int16_t)(x - 1), (int16_t)(199 - level(x - 1)), x, (int16_t)(199 - level(x)), colour);
}

void scene_row_shift()
{
    uint8_t* screen = video_window();
    int16_t base = random_below(56);
    for (int16_t y = 0; y < 200; y++) {
        int c = random_below(2);
        int s = array[c][y] / 8;
        uint8_t* row = screen + y * 320;
        // The colour-1 tail moves along with the row, so 2s pixels end up colour 1.
        std::memset(row + 320 - s, 1, (size_t)s);
        std::memmove(row, row + s, (size_t)(320 - s));
        if (y > 0) {
            int16_t x = (int16_t)(320 - level(y));
            draw_line(x, (int16_t)(y - 1), x, y, (int16_t)(y + base));
        }
    }
}

void scene_circles()
{
    int16_t r = array[0][random_below(320)] / 4;
    draw_ellipse(100, 100, r, array[0][1]);
    r = array[1][random_below(320)] / 4;
    draw_ellipse(220, 100, r, array[1][1]);
}

static void blur_random_rectangle()
{
    int16_t x = random_below(320);
    int16_t y = random_below(200);
    int16_t h = (int16_t)(20 + random_below(20));
    int16_t w = (int16_t)(32 + random_below(32));
    blur_region(x, y, (int16_t)(x + w), (int16_t)(y + h));
}

void run_scrolling_trace()
{
    scene_scrolling_trace();
    if (blur_on != 0) blur_random_rectangle();
}

void run_row_shift()
{
    scene_row_shift();
    if (blur_on != 0) blur_region(150, 0, 170, 199);
}

void pick_circles() { fill_screen(1); }

void overlay_noise_dots()
{
    for (int16_t x = 0; x < 320; x++) {
        int16_t y = random_below(200);
        uint8_t c = get_pixel(x, y);
        put_pixel(x, (int16_t)(y - 2), c);
        put_pixel(x, y, 1);
    }
}
