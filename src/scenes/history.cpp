// Scenes 7, 10 and 11: comets, the waterfall and the peak matrix. Each one
// erases what it drew last frame by drawing it again in colour 1.
#include "scenes/scenes.h"

#include "analysis/spectrum.h"
#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "scenes/truncate.h"

// Comets: the upper ones live in peak_base_0 / trail_0 and the lower ones in
// peak_base_1 / trail_1, entries 1..9, shared with the overlays that own them.
static void comet_bars(int i)
{
    int16_t x = (int16_t)(2 * i);
    int16_t a = array[0][2 * i] / 4;
    int16_t b = array[1][2 * i] / 4;
    draw_line(x, 99, x, (int16_t)(99 - a), comet_colour);
    draw_line(x, (int16_t)(99 - a), x, 35, 1);
    draw_line(x, 101, x, (int16_t)(b + 101), comet_colour);
    draw_line(x, (int16_t)(b + 101), x, 165, 1);
}

static int16_t upper_row(float height) { return trunc_i16(99.0f - height); }
static int16_t lower_row(float depth) { return trunc_i16(depth + 101.0f); }

void scene_comets()
{
    for (int i = 1; i <= 9; i++) comet_bars(i);

    const uint8_t tail = (uint8_t)(comet_colour + 1);
    for (int i = 1; i <= 9; i++) {
        float& x0 = peak_base_0[i];
        float& h0 = trail_0[i];
        float& x1 = peak_base_1[i];
        float& h1 = trail_1[i];

        put_pixel(trunc_i16(x0), upper_row(h0), 1);
        put_pixel(trunc_i16(x1), lower_row(h1), 1);
        draw_line(trunc_i16(x0), upper_row(h0), 319, 67, 1);
        draw_line(trunc_i16(x1), lower_row(h1), 319, 133, 1);

        // The test sees the x drawn last frame, so a comet is shown once past 319.
        if (x0 >= 319.0f) {
            x0 = (float)(array[0][2 * i] / 8);
            h0 = (float)(array[0][2 * i] / 4);
        }
        if (x1 >= 319.0f) {
            x1 = (float)(array[1][2 * i] / 8);
            h1 = (float)(array[1][2 * i] / 4);
        }

        x0 = x0 / 16.0f + x0;
        x1 = x1 / 16.0f + x1;

        draw_line(trunc_i16(x0), upper_row(h0), 319, 67, tail);
        draw_line(trunc_i16(x1), lower_row(h1), 319, 133, tail);
    }
}

// Waterfall row r (1..9): width factor 10 - r, narrowing and climbing to the back.
struct WaterfallRow {
    int16_t w, x0, r;
    int16_t x(int j) const { return (int16_t)(j * w + x0); }
    int16_t y(uint8_t v) const { return trunc_i16(200.0 - (v * w / 4.0 + 16 * r)); }
};

static WaterfallRow waterfall_row(int r)
{
    int16_t w = (int16_t)(10 - r);
    return {w, (int16_t)(160 - 16 * w), (int16_t)r};
}

// Both passes draw each segment from its left point to its right point, so
// the erase covers exactly what the draw left.
static void waterfall_pass(bool erase)
{
    for (int r = 1; r <= 9; r++) {
        WaterfallRow row = waterfall_row(r);
        const uint8_t* p = p_array[r];
        int16_t colour = erase ? 1 : (int16_t)(192 - r);
        if (waterfall_lines == 1) {
            for (int j = 1; j <= 31; j++) draw_line(row.x(j - 1), row.y(p[j - 1]), row.x(j), row.y(p[j]), colour);
            wait_retrace();
        } else {
            for (int j = 0; j <= 31; j++) put_pixel(row.x(j), row.y(p[j]), colour);
        }
    }
}

void scene_waterfall()
{
    waterfall_pass(true);

    for (int k = 0; k <= 10; k++)
        for (int j = 0; j < 32; j++) p_array[11 - k][j] = p_array[10 - k][j];

    waterfall_pass(false);

    // The spectrum is whatever the frame loop last computed.
    for (int j = 0; j < 32; j++) {
        if (waterfall_from_spectrum == 1) {
            p_array[0][j] = trunc_u8((fft_data[0][4 * j + 1] + fft_data[1][4 * j + 1]) / 2.0);
        } else {
            int m = (array[0][3 * j] + array[1][3 * j]) / 2;
            p_array[0][j] = (uint8_t)(m > 127 ? m - 127 : 127 - m);
        }
    }
}

static void update_hold(uint8_t& level, uint8_t& hold, uint8_t& timer)
{
    if (timer >= 8) {
        if (level > hold) hold = level;
        else hold = hold >= 2 ? (uint8_t)(hold - 2) : 0;
        timer = 0;
    } else {
        timer++;
    }
}

void scene_peak_matrix()
{
    compute_spectra(array[0], array[1]);
    for (int i = 0; i < 32; i++) {
        for (int j = 0; j < 32; j++) {
            int16_t x = (int16_t)(16 + 4 * i + 5 * j);
            int16_t base = (int16_t)(184 - 2 * i);
            uint8_t& level = sf_array[i][j];
            uint8_t& hold = sf_array_hold[i][j];

            put_pixel(x, (int16_t)(base - level), 1);
            if (peak_hold_on) put_pixel(x, (int16_t)(base - hold), 1);

            level = trunc_u8((fft_data[0][4 * j + 1] + fft_data[1][4 * i + 1]) / 2.0);
            if (peak_hold_on) update_hold(level, hold, sf_array_hold_timer[i][j]);

            put_pixel(x, (int16_t)(base - level), (int16_t)(128 + 2 * i));
            if (peak_hold_on) put_pixel(x, (int16_t)(base - hold), (int16_t)(64 + 2 * i));
        }
    }
}

void pick_comets()
{
    fill_screen(1);
    comet_colour = (uint8_t)random_below(256);
    draw_random_flash_text();
}

void pick_waterfall()
{
    fill_screen(1);
    waterfall_lines = (uint8_t)random_below(2);
    waterfall_from_spectrum = (uint8_t)random_below(2);
}

void key_waterfall()
{
    waterfall_from_spectrum = (uint8_t)random_below(2);
    fill_screen(1);
}

void pick_peak_matrix()
{
    fill_screen(1);
    peak_hold_on = (uint8_t)random_below(2);
}

void key_peak_matrix()
{
    peak_hold_on = (uint8_t)random_below(2);
    fill_screen(1);
}
