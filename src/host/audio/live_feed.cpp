#include "host/audio/live_feed.h"

#include <algorithm>

LiveFeed::LiveFeed(size_t capacity_frames, size_t cushion_frames)
    : ring_(capacity_frames), cushion_(std::min(cushion_frames, capacity_frames / 2))
{
}

void LiveFeed::begin(size_t frames)
{
    // Whatever was captured before the card began is stale: keep only what
    // this read and the cushion need.
    ring_.discard(0);
    size_t keep = frames + cushion_;
    size_t waiting = ring_.available();
    if (waiting > keep) ring_.discard(waiting - keep);
    underrun_base_ = ring_.underruns();
    overrun_base_ = ring_.overruns();
    started_ = true;
}

size_t LiveFeed::read(float* stereo, size_t frames)
{
    if (!started_) begin(frames);
    size_t waiting = ring_.available();
    if (priming_) {
        if (waiting < std::min(frames + cushion_, ring_.capacity())) return 0;
        priming_ = false;
    } else if (waiting > frames + cushion_ + ring_.capacity() / 2) {
        // The producer's clock runs ahead of ours: cut the backlog back.
        size_t dropped = ring_.discard(waiting - frames - cushion_);
        ring_.count_overrun(dropped);
    }
    size_t n = ring_.pop(stereo, frames);
    if (n < frames) priming_ = true;
    return n;
}

size_t LiveFeed::drain(float* stereo, size_t frames)
{
    // A producer may end before the card's first read: what it left then is
    // as stale as at any first read, and was never the card's to lose.
    if (!started_) begin(frames);
    return ring_.pop(stereo, std::min(frames, ring_.available()));
}

size_t read_live(LiveFeed& feed, SourceEnd& end, float* stereo, size_t frames)
{
    if (!end.happened()) return feed.read(stereo, frames);
    return end.silence_after(stereo, feed.drain(stereo, frames), frames);
}
