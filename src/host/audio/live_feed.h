// The reading side of a ring that a host thread fills in real time (a
// capture stream, the speakers' callback). Reads start behind a small
// cushion, so that they do not run dry between the producer's blocks, and
// the backlog is kept near that cushion: tens of milliseconds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/audio/frame_ring.h"
#include "host/audio/source_end.h"

class LiveFeed {
public:
    LiveFeed(size_t capacity_frames, size_t cushion_frames);

    // The producer pushes here.
    FrameRing& ring() { return ring_; }

    // What the card reads: nothing while the cushion builds up (at the
    // start and after the ring ran dry), else what the ring has.
    size_t read(float* stereo, size_t frames);
    // What is left, without waiting for a cushion (a producer that ended).
    size_t drain(float* stereo, size_t frames);

    // Counted from the first read on: what piled up before it is no fault.
    uint64_t underruns() const { return ring_.underruns() - underrun_base_; }
    uint64_t overruns() const { return ring_.overruns() - overrun_base_; }

private:
    void begin(size_t frames);

    FrameRing ring_;
    size_t cushion_;
    bool started_ = false;
    bool priming_ = true;
    uint64_t underrun_base_ = 0;
    uint64_t overrun_base_ = 0;
};

// A live source's read: the feed while its producer runs; once that has
// ended, what is left in the ring and then silence.
size_t read_live(LiveFeed& feed, SourceEnd& end, float* stereo, size_t frames);
