#include "host/audio/convert.h"

#include <cstdint>

namespace {

float sample_at(const void* samples, SampleType type, size_t index)
{
    if (type == SampleType::f32) return static_cast<const float*>(samples)[index];
    const auto* bytes = static_cast<const unsigned char*>(samples) + index * 2;
    return (float)(int16_t)(bytes[0] | bytes[1] << 8) / 32768.0f;
}

}  // namespace

void to_stereo(const void* samples, SampleType type, unsigned channels, size_t frames, float* stereo)
{
    for (size_t f = 0; f < frames; f++) {
        size_t first = f * channels;
        float left = sample_at(samples, type, first);
        float right = channels > 1 ? sample_at(samples, type, first + 1) : left;
        stereo[f * 2] = left;
        stereo[f * 2 + 1] = right;
    }
}
