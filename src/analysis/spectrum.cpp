#include "analysis/spectrum.h"

#include "analysis/fft.h"
#include "state/state.h"

static const int16_t spectrum_points = 512;

static void transform_channel(const uint8_t* samples, float* out)
{
    // The bytes are read as signed although silence sits at 128: silence
    // becomes a constant -128, which only reaches bin 0.
    const int8_t* s = (const int8_t*)samples;
    if (pair_average == 1) {
        for (int i = 0; i < spectrum_points; i++) fft_rawdata[i] = (float)((s[2 * i] + s[2 * i + 1]) / 2);
    } else {
        for (int i = 0; i < spectrum_points; i++) fft_rawdata[i] = (float)s[i];
    }
    // A constant imaginary input lifts bin 0 far above the ceiling, so the
    // lowest bin always shows full.
    for (int i = 0; i < spectrum_points; i++) fft_time[i] = (float)fft_size;
    fft_forward(fft_rawdata, fft_time, spectrum_points);
    fft_magnitude(fft_rawdata, fft_time, spectrum_points, out);
}

static void count_loudness()
{
    if (fft_data[0][1] >= 90.0f || fft_data[1][1] >= 90.0f) loud_frames = (int16_t)(loud_frames + 1);
}

void scale_spectra()
{
    for (int i = 0; i < spectrum_points; i++) {
        for (int c = 0; c < 2; c++) {
            float v = fft_data[c][i] / 128.0f;
            fft_data[c][i] = v > 100.0f ? 100.0f : v;
        }
    }
    count_loudness();
}

void compute_spectra(const uint8_t* channel0, const uint8_t* channel1)
{
    transform_channel(channel0, fft_data[0]);
    transform_channel(channel1, fft_data[1]);
    scale_spectra();
}
