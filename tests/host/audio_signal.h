// Measures for the audio sources' tests: what a stretch of stereo frames holds.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Frequency of one channel from its rising zero crossings; 0 if fewer than two.
inline double rising_crossings_hz(const std::vector<float>& stereo, int channel, double rate_hz = 44100)
{
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < stereo.size() / 2; i++) {
        float a = stereo[(i - 1) * 2 + channel], b = stereo[i * 2 + channel];
        if (a < 0 && b >= 0) {
            double at = (double)(i - 1) + a / (a - b);  // interpolated crossing
            if (first < 0) first = at;
            last = at;
            count++;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * rate_hz / (last - first);
}

inline float peak(const std::vector<float>& stereo, int channel)
{
    float p = 0;
    for (size_t i = channel; i < stereo.size(); i += 2) p = std::max(p, std::fabs(stereo[i]));
    return p;
}

// Frames [from, to) of an interleaved stereo buffer.
inline std::vector<float> frames_of(const std::vector<float>& stereo, size_t from, size_t to)
{
    to = std::min(to, stereo.size() / 2);
    if (from >= to) return {};
    return std::vector<float>(stereo.begin() + (ptrdiff_t)from * 2, stereo.begin() + (ptrdiff_t)to * 2);
}
