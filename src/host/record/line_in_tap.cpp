#include "host/record/line_in_tap.h"

#include <algorithm>

#include "platform/clock.h"

LineInTap::LineInTap(std::unique_ptr<AudioSource> source, Clock& clock, SoundTrack& track)
    : source_(std::move(source)), clock_(clock), track_(track)
{}

size_t LineInTap::read(float* stereo, size_t frames) { return read_at(stereo, frames, clock_.now_us()); }

size_t LineInTap::read_at(float* stereo, size_t frames, uint64_t last_us)
{
    size_t got = source_->read(stereo, frames);
    // What the source lacked the card takes as silence; so does the track.
    std::fill(stereo + got * 2, stereo + frames * 2, 0.0f);
    track_.received(last_us, stereo, frames);
    return got;
}
