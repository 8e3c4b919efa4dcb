// Stereo frames at a rate that can be changed on every call. Natively it is
// libsamplerate: a ratio that moves is ramped across the call's output, so a
// steered clock makes no step in the sound. The page, which has no
// libsamplerate, interpolates linearly with code of its own.
#pragma once
#include <cstddef>
#include <memory>

class SteeredResampler {
public:
    SteeredResampler();
    ~SteeredResampler();
    SteeredResampler(const SteeredResampler&) = delete;
    SteeredResampler& operator=(const SteeredResampler&) = delete;

    struct Step {
        size_t used;  // input frames taken
        size_t made;  // output frames written
    };
    // `input_per_output`: input frames consumed per output frame (1 = no change).
    Step process(const float* in, size_t in_frames, float* out, size_t out_frames, double input_per_output);
    // Forgets the input it holds (after a gap in the sound).
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};
