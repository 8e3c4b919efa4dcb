// Sample frames with a known spectrum: sums of sines that complete a whole
// number of cycles in the 512 points the spectrum reads.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "state/state.h"

// Each {bin, amplitude} adds a sine of that many cycles per frame; the
// spectrum reads the bytes as signed, so the sum is stored that way. The
// same value fills both entries of a pair, which the pair average keeps.
inline void tone_frame(uint8_t* samples, const std::vector<std::pair<int, double>>& tones, double phase = 0.0)
{
    const double pi = 3.141592653589793;
    for (int i = 0; i < 1025; i++) {
        double v = 0.0;
        for (auto [bin, amplitude] : tones) v += amplitude * std::sin(2.0 * pi * bin * (i / 2) / 512.0 + phase);
        long s = std::lround(v);
        s = s < -128 ? -128 : (s > 127 ? 127 : s);
        samples[i] = (uint8_t)(int8_t)s;
    }
}

inline void tone_frames(const std::vector<std::pair<int, double>>& tones)
{
    tone_frame(array[0], tones);
    tone_frame(array[1], tones, 1.0);
}
