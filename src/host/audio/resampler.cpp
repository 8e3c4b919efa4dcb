/*
 * Pulls input through fill_ in blocks and draws a straight line between neighbouring frames a_ and
 * b_. The position between them is kept as an integer phase_, so no rounding error builds up, and
 * it carries over from one pull to the next.
 */
#include "host/audio/resampler.h"

#include <utility>

// phase_ starts at a full step so that the first pull loads a_ before it makes anything.
Resampler::Resampler(unsigned from_hz, unsigned to_hz, Fill fill)
    : from_hz_(from_hz), to_hz_(to_hz), fill_(std::move(fill)), input_(2048 * 2), phase_(to_hz)
{}

bool Resampler::take(float* frame)
{
    if (input_pos_ == input_len_) {
        input_len_ = fill_(input_.data(), input_.size() / 2);
        input_pos_ = 0;
        if (input_len_ == 0) return false;
    }
    frame[0] = input_[input_pos_ * 2];
    frame[1] = input_[input_pos_ * 2 + 1];
    input_pos_++;
    return true;
}

size_t Resampler::pull(float* stereo, size_t frames)
{
    size_t made = 0;
    // Equal rates need no interpolation, so the input goes straight into the caller's buffer.
    if (from_hz_ == to_hz_) {
        while (made < frames) {
            size_t n = fill_(stereo + made * 2, frames - made);
            if (n == 0) break;
            made += n;
        }
        return made;
    }
    while (made < frames) {
        while (phase_ >= to_hz_) {
            if (!have_b_ && !take(b_)) return made;
            a_[0] = b_[0];
            a_[1] = b_[1];
            have_b_ = false;
            phase_ -= to_hz_;
        }
        if (!have_b_) {
            if (!take(b_)) return made;
            have_b_ = true;
        }
        // From 22050 to 44100 Hz, phase_ runs 0, 22050, then 44100: one output on a_, one halfway
        // to b_, then b_ becomes a_.
        float t = (float)phase_ / (float)to_hz_;
        stereo[made * 2] = a_[0] + (b_[0] - a_[0]) * t;
        stereo[made * 2 + 1] = a_[1] + (b_[1] - a_[1]) * t;
        made++;
        phase_ += from_hz_;
    }
    return made;
}
