// Measures for the audio sources' tests: what a stretch of stereo frames holds.
#pragma once
#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstddef>
#include <vector>

// Where one channel rises through zero, interpolated between frames.
inline std::vector<double> rising_crossings(const std::vector<float>& stereo, int channel)
{
    std::vector<double> at;
    for (size_t i = 1; i < stereo.size() / 2; i++) {
        float a = stereo[(i - 1) * 2 + channel], b = stereo[i * 2 + channel];
        if (a < 0 && b >= 0) at.push_back((double)(i - 1) + a / (a - b));
    }
    return at;
}

// Frequency of one channel from its rising zero crossings; 0 if fewer than two.
inline double rising_crossings_hz(const std::vector<float>& stereo, int channel, double rate_hz = 44100)
{
    std::vector<double> at = rising_crossings(stereo, channel);
    return at.size() < 2 ? 0.0 : (double)(at.size() - 1) * rate_hz / (at.back() - at.front());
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

// What a card reads of a live source for `span` of real time: every 10 ms
// or so the frames of the time gone by, interleaved stereo.
template <class Source>
std::vector<float> read_in_real_time(Source& source, std::chrono::milliseconds span)
{
    using clock = std::chrono::steady_clock;
    std::vector<float> heard, block;
    auto begin = clock::now();
    uint64_t asked = 0;
    while (clock::now() - begin < span) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - begin).count();
        size_t due = (size_t)((uint64_t)us * 44100 / 1000000 - asked);
        asked += due;
        block.resize(due * 2);
        size_t n = source.read(block.data(), due);
        heard.insert(heard.end(), block.begin(), block.begin() + (ptrdiff_t)n * 2);
    }
    return heard;
}
