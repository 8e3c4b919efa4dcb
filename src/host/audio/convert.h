// The one conversion every source's samples go through on their way to the
// card: interleaved samples of any channel count to stereo floats in -1..1.
#pragma once
#include <cstddef>

enum class SampleType { s16le, f32 };

// Mono goes to both sides; of more than two channels the first two are kept.
void to_stereo(const void* samples, SampleType type, unsigned channels, size_t frames, float* stereo);
