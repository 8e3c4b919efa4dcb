/*
 * Gives each block of received sound a start on the track from its arrival time, then pads,
 * stretches or trims so that the track follows the clock. written_ is the track's position and
 * moves on with silence, samples and stretches alike, while placed_ holds only what take() has not
 * fetched. One of the two start methods has to come first, as until then blocks are left out and
 * idle_until pads nothing.
 */
#include "host/record/sound_track.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/audio_input.h"

SoundTrack::SoundTrack(std::unique_ptr<TrackSamples> samples) : samples_(std::move(samples)) {}

void SoundTrack::start(uint64_t origin_us)
{
    started_ = true;
    origin_us_ = origin_us;
}

void SoundTrack::start_with_next_sample()
{
    started_ = true;
    from_first_sample_ = true;
}

uint64_t SoundTrack::sample_at(uint64_t time_us) const
{
    if (time_us <= origin_us_) return 0;
    return ((time_us - origin_us_) * (uint64_t)rate() + 500000) / 1000000;
}

void SoundTrack::pad_to(uint64_t sample)
{
    if (sample <= written_) return;
    placed_.resize(placed_.size() + (size_t)(sample - written_) * (size_t)channels(), 0.0f);
    written_ = sample;
}

void SoundTrack::received(uint64_t now_us, const float* stereo, size_t frames)
{
    // now_us is when the block's last frame was due, so its first lies this much earlier.
    uint64_t span_us = (uint64_t)frames * 1000000 / AudioInput::rate_hz;
    if (from_first_sample_) {
        from_first_sample_ = false;
        origin_us_ = now_us > span_us ? now_us - span_us : 0;
    }
    // A block that begins before time 0 is left out whole, but still passes through samples_.
    if (!started_ || now_us < origin_us_ + span_us) {
        samples_->follow(stereo, frames, nullptr);
        return;
    }
    uint64_t start = sample_at(now_us - span_us);
    // In samples: at 48000 Hz the gap is 4800 and the allowed lead 960.
    uint64_t gap = gap_us * (uint64_t)rate() / 1000000, ahead = ahead_us * (uint64_t)rate() / 1000000;
    if (!receiving_ || start > written_ + gap) pad_to(start);
    else hold((int64_t)start - (int64_t)written_, (int64_t)ahead);
    receiving_ = true;
    scratch_.clear();
    samples_->follow(stereo, frames, &scratch_);
    size_t count = scratch_.size() / (size_t)channels(), drop = 0;
    // With written_ at 10000 and a block due at 9000, the lead of 1000 is over 960, so the block's
    // first 1000 frames go. A shorter block goes entirely.
    if (start + ahead < written_) drop = (size_t)std::min<uint64_t>(written_ - start, count);
    placed_.insert(placed_.end(), scratch_.begin() + (ptrdiff_t)(drop * (size_t)channels()), scratch_.end());
    written_ += count - drop;
}

void SoundTrack::hold(int64_t behind, int64_t ahead)
{
    int64_t limit = (int64_t)(hold_us * (uint64_t)rate() / 1000000);
    // Further ahead the overlap is dropped at once.
    if (ended_ || written_ < stretch_until_ || (behind <= limit && behind >= -limit) || behind < -ahead) return;
    // The encoder stretches the next samples; the track's time counts them already.
    stretch_.samples += behind;
    // Counted for stretches() and stretched(), which take_stretch does not reset.
    stretches_++;
    stretched_ += behind;
    // 100 samples off are spread over 50000. The larger span wins when an earlier request was not
    // fetched yet.
    stretch_.over = std::max<int64_t>(stretch_.over, std::abs(behind) * spread);
    // This puts written_ exactly at the block's start, so received() finds no overlap to drop
    // afterwards.
    written_ = (uint64_t)((int64_t)written_ + behind);
    stretch_until_ = written_ + (uint64_t)stretch_.over;
}

void SoundTrack::idle_until(uint64_t time_us)
{
    // The next block is then placed by its own time, however short the pause was.
    receiving_ = false;
    if (started_) pad_to(sample_at(time_us));
}

void SoundTrack::end_at(uint64_t time_us)
{
    ended_ = true;
    uint64_t end = sample_at(time_us);
    pad_to(end);
    // Samples already taken cannot be called back, so the track may stay longer than asked.
    uint64_t excess = written_ - end, cut = std::min<uint64_t>(excess, placed_.size() / (size_t)channels());
    placed_.resize(placed_.size() - (size_t)cut * (size_t)channels());
    written_ -= cut;
}

std::vector<float> SoundTrack::take()
{
    std::vector<float> out;
    out.swap(placed_);
    return out;
}

// Leaves an empty request behind, so that each stretch is handed over once.
SoundStretch SoundTrack::take_stretch() { return std::exchange(stretch_, SoundStretch{}); }
