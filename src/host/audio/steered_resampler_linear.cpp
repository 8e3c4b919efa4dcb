// The page's steered resampler: linear interpolation, for want of
// libsamplerate in the browser.
#include "host/audio/steered_resampler.h"

// This state outlives each call, so a stream cut into blocks of any size comes out the same as in
// one piece.
struct SteeredResampler::State {
    float last[2] = {0, 0};
    bool have_last = false;
    double phase = 0;  // of the next output, from `last` towards the next input frame
};

SteeredResampler::SteeredResampler() : state_(std::make_unique<State>()) {}

SteeredResampler::~SteeredResampler() = default;

void SteeredResampler::reset() { *state_ = State{}; }

SteeredResampler::Step SteeredResampler::process(const float* in, size_t in_frames, float* out, size_t out_frames,
                                                 double input_per_output)
{
    State& s = *state_;
    size_t used = 0, made = 0;
    auto take = [&] {
        s.last[0] = in[used * 2];
        s.last[1] = in[used * 2 + 1];
        used++;
    };
    // The very first frame only fills `last`, since a line needs two ends: from a fresh state at
    // rate 1, 100 frames in give 99 out with all 100 used.
    if (!s.have_last && in_frames > 0) {
        take();
        s.have_last = true;
    }
    while (made < out_frames && s.have_last) {
        while (s.phase >= 1 && used < in_frames) {
            take();
            s.phase -= 1;
        }
        // The frame at `used` is read as the far end but not yet taken. Without it the phase stays
        // as it is, and the next call goes on from the same point.
        if (s.phase >= 1 || used == in_frames) break;
        float t = (float)s.phase;
        out[made * 2] = s.last[0] + (in[used * 2] - s.last[0]) * t;
        out[made * 2 + 1] = s.last[1] + (in[used * 2 + 1] - s.last[1]) * t;
        made++;
        s.phase += input_per_output;
    }
    return {used, made};
}
