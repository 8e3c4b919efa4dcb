// The spectrum bars with their climbing peaks, the fan (8), the spectrogram
// (12) and the level meters (13).
#include <cstdlib>
#include <cstring>

#include "analysis/spectrum.h"
#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "scenes/scenes.h"
#include "scenes/truncate.h"

// The bar tops the climbing peaks last saw and the heights of their dots;
// entries 1..9 of the bases are also the comet positions of scene 7.
float peak_base_0[160];
float peak_base_1[160];
float peak_rise_0[256];
float peak_rise_1[256];
int16_t spectrogram_column = 0;

void reset_spectrum_state()
{
    std::memset(peak_base_0, 0, sizeof peak_base_0);
    std::memset(peak_base_1, 0, sizeof peak_base_1);
    std::memset(peak_rise_0, 0, sizeof peak_rise_0);
    std::memset(peak_rise_1, 0, sizeof peak_rise_1);
    spectrogram_column = 0;
}

static void compute_frame_spectra() { compute_spectra(array[0], array[1]); }

void scene_spectrum_bars()
{
    compute_frame_spectra();
    for (int16_t i = 1; i < 160; i++) {
        int16_t x0 = (int16_t)(i + bars_x_0);
        int16_t x1 = (int16_t)(i + bars_x_1);
        int16_t t0 = trunc_i16(199.0f - fft_data[0][i]);
        int16_t t1 = trunc_i16(199.0f - fft_data[1][i]);
        // The colour-1 line above the bar also takes its top pixel.
        draw_line(x0, t0, x0, 199, i);
        draw_line(x0, t0, x0, 99, 1);
        draw_line(x1, t1, x1, 199, i);
        draw_line(x1, t1, x1, 99, 1);
    }
}

// One channel's dot of bin i: erased, grown by an eighth, restarted from the
// bar when it has climbed past the previous bar top (or never started), drawn.
static inline void climb(float& base, float& rise, float m, int16_t x)
{
    put_pixel(x, trunc_i16(base - rise), 1);
    rise = rise / 8.0f + rise;
    if (base - rise <= 0.0f || rise == 0.0f) rise = m;
    base = 199.0f - m;
    put_pixel(x, trunc_i16(base - rise), trunc_i16(rise + m));
}

void overlay_climbing_peaks()
{
    // The two channels never share a column, so each runs its steps in one go.
    for (int16_t i = 0; i < 160; i++) {
        climb(peak_base_0[i], peak_rise_0[i], fft_data[0][i], i);
        climb(peak_base_1[i], peak_rise_1[i], fft_data[1][i], (int16_t)(i + 160));
    }
}

// Ray i of each fan ends at a column fixed by i and rises with bin i; it is
// drawn in twice its value, or erased in colour 1.
static void draw_fan(bool erase)
{
    for (int16_t i = 1; i <= 9; i++) {
        float v0 = fft_data[0][i];
        float v1 = fft_data[1][i];
        wait_retrace();
        draw_line(1, 199, (int16_t)(10 * i + 10), trunc_i16(200.0f - 2.0f * v0), erase ? 1 : trunc_i16(2.0f * v0));
        draw_line(318, 199, (int16_t)(309 - 10 * i), trunc_i16(200.0f - 2.0f * v1), erase ? 1 : trunc_i16(2.0f * v1));
    }
}

void scene_spectrum_fan()
{
    // The erase pass uses whatever spectra fft_data still holds.
    draw_fan(true);
    compute_frame_spectra();
    draw_fan(false);
}

void scene_spectrogram(int16_t blur)
{
    int16_t x = spectrogram_column;
    draw_line(x, 0, x, 99, 0);
    draw_line(x, 101, x, 199, 0);
    compute_frame_spectra();
    // Every second bin from 200 down to 4, high frequencies at the top;
    // row 99 stays black and row 100 is never touched.
    for (int16_t i = 0; i <= 98; i++) {
        put_pixel(x, i, trunc_i16(2.0f * fft_data[0][200 - 2 * i] + 1.0f));
        put_pixel(x, (int16_t)(i + 101), trunc_i16(2.0f * fft_data[1][200 - 2 * i] + 1.0f));
    }
    if (blur != 0) {
        // In place, top to bottom: each average sees the smoothed pixel above.
        for (int16_t i = 1; i <= 97; i++) {
            put_pixel(x, i, (int16_t)((get_pixel(x, i - 1) + get_pixel(x, i) + get_pixel(x, i + 1)) / 3));
            put_pixel(x, (int16_t)(i + 101),
                      (int16_t)((get_pixel(x, i + 100) + get_pixel(x, i + 101) + get_pixel(x, i + 102)) / 3));
        }
    }
    x++;
    spectrogram_column = x >= 320 ? 0 : x;
}

// Mean distance from the midpoint of every third of the first 96 samples: 0..128.
static int16_t loudness(const uint8_t* samples)
{
    int32_t sum = 0;
    for (int k = 0; k < 32; k++) sum += std::abs((int32_t)samples[3 * k] - 127);
    return (int16_t)(sum / 32);
}

void scene_level_meters()
{
    compute_frame_spectra();
    int16_t l0 = loudness(array[0]);
    int16_t l1 = loudness(array[1]);
    // Channel 0 on the even columns from the left, channel 1 on the odd
    // columns from the right: they interleave in the middle.
    for (int16_t i = 0; i < 128; i++) {
        draw_line((int16_t)(2 * i), 10, (int16_t)(2 * i), 20, i <= l0 ? (int16_t)(2 * i) : 1);
        draw_line((int16_t)(319 - 2 * i), 10, (int16_t)(319 - 2 * i), 20, i <= l1 ? (int16_t)(2 * i) : 1);
    }
    for (int16_t i = 1; i <= 170; i++) {
        int16_t y = (int16_t)(i + 25);
        float m0 = fft_data[0][i];
        float m1 = fft_data[1][i];
        // Each colour-1 line also takes the bar's inner end pixel.
        draw_line(0, y, trunc_i16(m0), y, trunc_i16(2.0f * m0 + 16.0f));
        draw_line(100, y, trunc_i16(m0), y, 1);
        draw_line(320, y, trunc_i16(320.0f - m1), y, trunc_i16(2.0f * m1 + 16.0f));
        draw_line(220, y, trunc_i16(320.0f - m1), y, 1);
    }
}

void pick_fan() { draw_random_flash_text(); }

void run_spectrogram() { scene_spectrogram(blur_on); }
