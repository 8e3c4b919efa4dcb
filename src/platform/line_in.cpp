/*
 * Resamples line-in to the DSP's rate: produce() reads only the input frames it lacks, levels
 * them, interpolates and drops those passed, while position_ and held_ carry the remainder into
 * the next call.
 */
#include "platform/line_in.h"

#include <algorithm>
#include <cmath>

void LineIn::start(double frame_rate_hz)
{
    step_ = AudioInput::rate_hz / frame_rate_hz;
    position_ = 0.0;
    held_.clear();
}

void LineIn::produce(float* stereo, size_t frames, uint64_t last_us)
{
    if (frames == 0) return;
    double last = position_ + (double)(frames - 1) * step_;
    // At position_ 0.5, step_ 2 and 3 frames, last is 4.5: 6 frames, the final two blended.
    size_t needed = (size_t)std::floor(last) + 2;  // the last frame and the one after it
    size_t have = held_.size() / 2;
    if (needed > have) {
        held_.resize(needed * 2, 0.0f);
        size_t got = input_ ? input_->read_at(held_.data() + have * 2, needed - have, last_us) : 0;
        level_.apply(held_.data() + have * 2, got);
        std::fill(held_.begin() + (ptrdiff_t)((have + got) * 2), held_.end(), 0.0f);
    }
    for (size_t k = 0; k < frames; k++) {
        double at = position_ + (double)k * step_;
        size_t i = (size_t)at;
        float f = (float)(at - (double)i);
        for (int c = 0; c < 2; c++) {
            float a = held_[i * 2 + c], b = held_[i * 2 + 2 + c];
            stereo[k * 2 + c] = f == 0.0f ? a : a + (b - a) * f;
        }
    }
    position_ += (double)frames * step_;
    // A step above 2 can pass the held frames; the excess stays in position_.
    size_t drop = std::min((size_t)position_, held_.size() / 2);
    held_.erase(held_.begin(), held_.begin() + (ptrdiff_t)(drop * 2));
    position_ -= (double)drop;
}
