// Stereo frames from a file's rate to the card's 44100 Hz by linear
// interpolation, pulled through as the output is wanted.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

class Resampler {
public:
    // `fill` gives up to n stereo frames of input and returns how many; 0 at the end.
    using Fill = std::function<size_t(float* stereo, size_t n)>;
    Resampler(unsigned from_hz, unsigned to_hz, Fill fill);

    // Up to `frames` output frames; fewer only when the input has ended.
    size_t pull(float* stereo, size_t frames);

private:
    bool take(float* frame);

    unsigned from_hz_, to_hz_;
    Fill fill_;
    std::vector<float> input_;
    size_t input_pos_ = 0, input_len_ = 0;
    // Output lies between frame a and frame b, phase_/to_hz_ of the way.
    float a_[2] = {0, 0}, b_[2] = {0, 0};
    bool have_b_ = false;
    unsigned phase_;
};
