// silence: zeros, for as long as the card reads.
#include <algorithm>

#include "host/audio/sources.h"

namespace {

class SilenceSource : public AudioSource {
public:
    size_t read(float* stereo, size_t frames) override
    {
        std::fill(stereo, stereo + frames * 2, 0.0f);
        return frames;
    }
    bool live() const override { return false; }
    std::string describe() const override { return "silence"; }
};

}  // namespace

std::unique_ptr<AudioSource> make_silence_source() { return std::make_unique<SilenceSource>(); }
