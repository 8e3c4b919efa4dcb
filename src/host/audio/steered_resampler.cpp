// Linear interpolation between input frames, the step of the phase being the
// rate asked for in each call.
#include "host/audio/steered_resampler.h"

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
    if (!s.have_last && in_frames > 0) {
        s.last[0] = in[0];
        s.last[1] = in[1];
        s.have_last = true;
        used = 1;
    }
    if (!s.have_last) return {0, 0};
    // In locals: the output could alias the state's frame.
    float left = s.last[0], right = s.last[1];
    double phase = s.phase;
    while (made < out_frames) {
        while (phase >= 1 && used < in_frames) {
            left = in[used * 2];
            right = in[used * 2 + 1];
            used++;
            phase -= 1;
        }
        if (phase >= 1 || used == in_frames) break;
        float t = (float)phase;
        out[made * 2] = left + (in[used * 2] - left) * t;
        out[made * 2 + 1] = right + (in[used * 2 + 1] - right) * t;
        made++;
        phase += input_per_output;
    }
    s.last[0] = left;
    s.last[1] = right;
    s.phase = phase;
    return {used, made};
}
