/*
 * Serves stereo frames from a synthetic source when one is set, otherwise from a ring the page
 * fills. The page writes into block(), then push() resamples those frames through take_block()
 * into the ring, where read() finds them.
 */
#include "host/web/page_line_in.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t ring_frames = 8192;
// The worklet posts about 12 ms at a time; the card reads behind that.
constexpr size_t cushion_frames = 1764;

}  // namespace

PageLineIn::PageLineIn(std::unique_ptr<AudioSource> synthetic, bool live)
    : synthetic_(std::move(synthetic)), live_(live), feed_(ring_frames, cushion_frames), resampled_(1024 * 2)
{}

float* PageLineIn::block(size_t frames)
{
    // Growing may move the storage, so a pointer from an earlier call must not be kept.
    if (block_.size() < frames * 2) block_.resize(frames * 2);
    return block_.data();
}

// The resampler's input: with 12 frames left, a request for 100 gets 12 and the next gets 0, which
// lets the loop in push() end.
size_t PageLineIn::take_block(float* stereo, size_t frames)
{
    size_t n = std::min(frames, block_frames_ - block_pos_);
    std::memcpy(stereo, block_.data() + block_pos_ * 2, n * 2 * sizeof(float));
    block_pos_ += n;
    return n;
}

void PageLineIn::push(size_t frames, unsigned rate_hz)
{
    // Two floats a frame: a count beyond the room block() made is dropped whole.
    if (rate_hz == 0 || frames * 2 > block_.size()) return;
    if (rate_hz != block_rate_) {
        block_rate_ = rate_hz;
        resampler_ = std::make_unique<Resampler>(rate_hz, AudioInput::rate_hz,
                                                 [this](float* stereo, size_t n) { return take_block(stereo, n); });
    }
    block_frames_ = frames;
    block_pos_ = 0;
    // The resampler keeps its place between blocks; it stops when a block is used up.
    for (size_t n; (n = resampler_->pull(resampled_.data(), resampled_.size() / 2)) > 0;)
        feed_.ring().push(resampled_.data(), n);
}

void PageLineIn::use(std::unique_ptr<AudioSource> synthetic) { synthetic_ = std::move(synthetic); }

size_t PageLineIn::read(float* stereo, size_t frames)
{
    if (synthetic_) return synthetic_->read(stereo, frames);
    return feed_.read(stereo, frames);
}

std::string PageLineIn::describe() const { return synthetic_ ? synthetic_->describe() : "the browser's sound"; }
