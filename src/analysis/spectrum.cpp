#include "analysis/spectrum.h"

#include <cstring>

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

// The beat wait and a spectrum scene both ask for the spectra of the same
// samples in one frame. When the samples, the settings and every buffer the
// last call wrote are as it left them, its result is still in place, and
// only the loudness is counted again.
namespace {
struct LastSpectra {
    bool valid = false;
    int16_t pair_average = 0, fft_size = 0;
    uint8_t samples[2][1024];
    float data[2][spectrum_points], rawdata[spectrum_points], time[spectrum_points];

    bool holds(const uint8_t* channel0, const uint8_t* channel1) const
    {
        return valid && pair_average == ::pair_average && fft_size == ::fft_size &&
               std::memcmp(samples[0], channel0, sizeof samples[0]) == 0 &&
               std::memcmp(samples[1], channel1, sizeof samples[1]) == 0 &&
               std::memcmp(data[0], fft_data[0], sizeof data[0]) == 0 &&
               std::memcmp(data[1], fft_data[1], sizeof data[1]) == 0 &&
               std::memcmp(rawdata, fft_rawdata, sizeof rawdata) == 0 && std::memcmp(time, fft_time, sizeof time) == 0;
    }
    void keep(const uint8_t* channel0, const uint8_t* channel1)
    {
        valid = true;
        pair_average = ::pair_average;
        fft_size = ::fft_size;
        std::memcpy(samples[0], channel0, sizeof samples[0]);
        std::memcpy(samples[1], channel1, sizeof samples[1]);
        std::memcpy(data[0], fft_data[0], sizeof data[0]);
        std::memcpy(data[1], fft_data[1], sizeof data[1]);
        std::memcpy(rawdata, fft_rawdata, sizeof rawdata);
        std::memcpy(time, fft_time, sizeof time);
    }
};
LastSpectra last_spectra;
}  // namespace

void compute_spectra(const uint8_t* channel0, const uint8_t* channel1)
{
    if (last_spectra.holds(channel0, channel1)) {
        count_loudness();
        return;
    }
    transform_channel(channel0, fft_data[0]);
    transform_channel(channel1, fft_data[1]);
    scale_spectra();
    last_spectra.keep(channel0, channel1);
}
