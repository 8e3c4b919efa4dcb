// noise: white noise at half of full scale, each channel its own, the same
// sequence on every run.
#include <cstdint>

#include "host/audio/sources.h"

namespace {

class NoiseSource : public AudioSource {
public:
    size_t read(float* stereo, size_t frames) override
    {
        for (size_t i = 0; i < frames * 2; i++) stereo[i] = next();
        return frames;
    }
    bool live() const override { return false; }
    std::string describe() const override { return "noise"; }

private:
    // xorshift32: uniform in -0.5..0.5
    float next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (float)((double)state_ / 4294967296.0 - 0.5);
    }
    uint32_t state_ = 0x2545F491u;
};

}  // namespace

std::unique_ptr<AudioSource> make_noise_source() { return std::make_unique<NoiseSource>(); }
