// tone=HZ[:AMP]: a sine, the same in both channels.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "host/audio/sources.h"

namespace {

class ToneSource : public AudioSource {
public:
    // The step is in cycles per frame: 441 Hz at 44100 frames a second gives 0.01, a full sine
    // every 100 frames.
    ToneSource(double frequency_hz, double amplitude)
        : frequency_hz_(frequency_hz), amplitude_(amplitude), step_(frequency_hz / AudioInput::rate_hz)
    {}

    // The phase carries over in `cycle_` from one call to the next, so the sine has no jump where
    // two blocks meet. The request is filled whole each time; a tone has no end.
    size_t read(float* stereo, size_t frames) override
    {
        for (size_t i = 0; i < frames; i++) {
            float v = (float)(amplitude_ * std::sin(2.0 * std::numbers::pi * cycle_));
            stereo[i * 2] = v;
            stereo[i * 2 + 1] = v;
            cycle_ += step_;
            // One subtraction is enough while the step is at most 1; open_tone lets through no
            // more than half the rate, a step of 0.5.
            if (cycle_ >= 1.0) cycle_ -= 1.0;
        }
        return frames;
    }
    bool live() const override { return false; }
    std::string describe() const override
    {
        char text[64];
        std::snprintf(text, sizeof text, "tone %g Hz at %g", frequency_hz_, amplitude_);
        return text;
    }

private:
    double frequency_hz_, amplitude_, step_;
    double cycle_ = 0.0;  // the phase in cycles, kept in 0..1 so it never loses precision
};

}  // namespace

std::unique_ptr<AudioSource> make_tone_source(double frequency_hz, double amplitude)
{
    return std::make_unique<ToneSource>(frequency_hz, amplitude);
}
