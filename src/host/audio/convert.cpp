/*
 * Turns interleaved 16-bit or float samples into stereo floats, with a short path for 16-bit
 * stereo and a per-frame loop for everything else.
 */
#include "host/audio/convert.h"

#include <cstdint>

namespace {

// The int16_t cast brings the sign back: bytes 00 80 make 0x8000, which is -32768 and gives -1.0.
float s16_at(const unsigned char* bytes) { return (float)(int16_t)(bytes[0] | bytes[1] << 8) / 32768.0f; }

float sample_at(const void* samples, SampleType type, size_t index)
{
    if (type == SampleType::f32) return static_cast<const float*>(samples)[index];
    return s16_at(static_cast<const unsigned char*>(samples) + index * 2);
}

}  // namespace

void to_stereo(const void* samples, SampleType type, unsigned channels, size_t frames, float* stereo)
{
    if (type == SampleType::s16le && channels == 2) {
        // The sound server's blocks and raw input: one plain loop.
        const auto* bytes = static_cast<const unsigned char*>(samples);
        for (size_t i = 0; i < frames * 2; i++) stereo[i] = s16_at(bytes + i * 2);
        return;
    }
    for (size_t f = 0; f < frames; f++) {
        // With six channels, frame 2 starts at sample 12, and samples 12 and 13 are used.
        size_t first = f * channels;
        float left = sample_at(samples, type, first);
        float right = channels > 1 ? sample_at(samples, type, first + 1) : left;
        stereo[f * 2] = left;
        stereo[f * 2 + 1] = right;
    }
}
