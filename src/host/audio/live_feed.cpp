#include "host/audio/live_feed.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t staged_frames = 1024;
// The resampler starts from silence: what it makes of the first frames of
// a sound taken from its middle is a step, so that much is dropped.
constexpr size_t settle_frames = 32;
// What the cushion keeps beyond the fill's lowest, and the least it shrinks to.
constexpr size_t margin_frames = AudioInput::rate_hz * 4 / 1000;
constexpr size_t least_cushion_frames = AudioInput::rate_hz * 2 / 1000;

double to_ms(double frames) { return frames * 1000.0 / AudioInput::rate_hz; }

}  // namespace

LiveFeed::LiveFeed(size_t capacity_frames, size_t cushion_frames, size_t window_frames)
    : ring_(capacity_frames),
      cushion_(cushion_frames, least_cushion_frames, capacity_frames / 4, margin_frames, window_frames),
      clock_((double)cushion_.frames(), AudioInput::rate_hz),
      staged_(staged_frames * 2)
{}

void LiveFeed::begin(size_t frames)
{
    // Whatever was captured before the card began is stale: keep only what
    // this read and the cushion need.
    ring_.discard(0);
    size_t keep = frames + cushion_.frames();
    size_t waiting = ring_.available();
    if (waiting > keep) ring_.discard(waiting - keep);
    overrun_base_ = ring_.overruns() - overruns_before_;
    started_ = true;
}

void LiveFeed::note_fill(size_t fill, size_t frames)
{
    fill_sum_ += (double)fill * (double)frames;
    fill_frames_ += frames;
    fill_min_ = std::min(fill_min_, fill);
    fill_max_ = std::max(fill_max_, fill);
    double c = clock_.update((double)fill, frames);
    correction_low_ = std::min(correction_low_, c);
    correction_high_ = std::max(correction_high_, c);
}

size_t LiveFeed::read(float* stereo, size_t frames)
{
    if (!started_) begin(frames);
    size_t waiting = ring_.available();
    if (measuring_) return measure(waiting, frames);
    if (holding_ > 0) {
        // Whole reads are held back, as many as come nearest to what was missing.
        bool skip = holding_ * 2 >= frames;
        holding_ = skip ? holding_ - std::min(holding_, frames) : 0;
        if (skip) return 0;
    }
    if (!reading_) {
        reading_ = true;
        waiting = start_afresh((double)cushion_.frames());
    } else if (priming_) {
        if (waiting < frames + cushion_.frames()) return 0;
        priming_ = false;
        waiting = start_afresh((double)waiting);
    } else if (waiting > frames + cushion_.frames() + ring_.capacity() / 2) {
        // Far more than steering can take back in time: cut the backlog back.
        size_t dropped = ring_.discard(waiting - frames - cushion_.frames());
        ring_.count_overrun(dropped);
        waiting = start_afresh((double)ring_.available());
    }
    // What is waiting for the card: the ring and what was taken from it.
    size_t fill = waiting + (staged_len_ - staged_pos_);
    if (cushion_.note(fill, frames)) clock_.set_target((double)cushion_.frames());
    note_fill(fill, frames);
    size_t n = resample(stereo, frames);
    if (n < frames) {
        underruns_++;
        missing_ += frames - n;
        // A late delivery is bridged by what silence it needs; a producer
        // that stopped is waited for until the cushion is back.
        priming_ = n == 0;
        cushion_.ran_dry(frames - n);
        clock_.set_target((double)cushion_.frames());
    }
    return n;
}

size_t LiveFeed::measure(size_t waiting, size_t frames)
{
    cushion_.note(waiting, frames);
    ring_.discard(frames);
    if (cushion_.windows() == windows_before_) return 0;
    measuring_ = priming_ = false;
    clock_.set_target((double)cushion_.frames());
    // The fill's mean moves to the cushion (and the frames the resampler's
    // start takes): what is over it goes now, what is missing is waited for.
    double shift = (double)(cushion_.frames() + settle_frames) - cushion_.last_mean();
    if (shift > 0) holding_ = (size_t)std::lround(shift);
    else ring_.discard((size_t)std::lround(-shift));
    return 0;
}

void LiveFeed::restart()
{
    overruns_before_ = overruns();
    windows_before_ = cushion_.windows();
    cushion_.forget_window();
    started_ = reading_ = false;
    measuring_ = priming_ = true;
    holding_ = 0;
    staged_pos_ = staged_len_ = 0;
}

size_t LiveFeed::start_afresh(double mean_fill)
{
    staged_pos_ = staged_len_ = 0;
    resampler_.reset();
    float settling[settle_frames * 2];
    resample(settling, settle_frames);
    clock_.restart(mean_fill);
    return ring_.available();
}

size_t LiveFeed::resample(float* stereo, size_t frames)
{
    double per_output = 1.0 + clock_.correction();
    size_t made = 0;
    while (made < frames) {
        if (staged_pos_ == staged_len_) {
            // About what the rest of this read needs; the filter asks for a
            // few frames ahead, which the next pass of the loop brings.
            size_t want = (size_t)std::ceil((double)(frames - made) * per_output) + 1;
            want = std::min({want, staged_frames, ring_.available()});
            if (want == 0) break;
            staged_len_ = ring_.pop(staged_.data(), want);
            staged_pos_ = 0;
            if (staged_len_ == 0) break;
        }
        auto step = resampler_.process(staged_.data() + staged_pos_ * 2, staged_len_ - staged_pos_, stereo + made * 2,
                                       frames - made, per_output);
        staged_pos_ += step.used;
        made += step.made;
        if (step.used == 0 && step.made == 0) break;
    }
    return made;
}

size_t LiveFeed::drain(float* stereo, size_t frames)
{
    // A producer may end before the card's first read: what it left then is
    // as stale as at any first read, and was never the card's to lose.
    if (!started_) begin(frames);
    size_t n = std::min(frames, staged_len_ - staged_pos_);
    std::copy(staged_.begin() + (ptrdiff_t)staged_pos_ * 2, staged_.begin() + (ptrdiff_t)(staged_pos_ + n) * 2, stereo);
    staged_pos_ += n;
    return n + ring_.pop(stereo + n * 2, std::min(frames - n, ring_.available()));
}

FeedFigures LiveFeed::figures() const
{
    FeedFigures f;
    f.target_fill_ms = to_ms((double)cushion_.frames());
    if (fill_frames_ > 0) {
        f.mean_fill_ms = to_ms(fill_sum_ / (double)fill_frames_);
        f.min_fill_ms = to_ms((double)fill_min_);
        f.max_fill_ms = to_ms((double)fill_max_);
    }
    f.correction_ppm = clock_.drift() * 1e6;
    f.lowest_correction_ppm = correction_low_ * 1e6;
    f.highest_correction_ppm = correction_high_ * 1e6;
    f.frames_lost = overruns();
    f.frames_missing = missing_;
    return f;
}

size_t read_live(LiveFeed& feed, SourceEnd& end, float* stereo, size_t frames)
{
    if (!end.happened()) return feed.read(stereo, frames);
    return end.silence_after(stereo, feed.drain(stereo, frames), frames);
}
