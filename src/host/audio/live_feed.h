// The reading side of a ring that a host thread fills in real time (a
// capture stream, the speakers' callback). For the first half second the
// ring is drained as the card would read it, and the card hears nothing:
// that shows how the producer delivers, and so the cushion that keeps reads
// from running dry between its lumps, before the first frame is heard. The
// backlog is then set to that cushion at once, and from there on the
// producer's clock is recovered: the ring is read through a resampler whose
// rate is steered to hold the backlog at the cushion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/audio/clock_recovery.h"
#include "host/audio/cushion.h"
#include "host/audio/frame_ring.h"
#include "host/audio/source_end.h"
#include "host/audio/steered_resampler.h"
#include "platform/audio_input.h"

class LiveFeed {
public:
    // `cushion_frames`: the mean backlog to hold until the first window has
    // been judged; `window_frames`: the card's frames a window of reads takes.
    LiveFeed(size_t capacity_frames, size_t cushion_frames, size_t window_frames = AudioInput::rate_hz / 2);

    // The producer pushes here.
    FrameRing& ring() { return ring_; }

    // What the card reads: nothing while the cushion is learnt or builds up
    // (at the start and after the ring ran dry), else `frames`, unless the ring runs dry.
    size_t read(float* stereo, size_t frames);
    // What is left, without waiting for a cushion (a producer that ended).
    size_t drain(float* stereo, size_t frames);
    // The producer starts over (a new stream after a loss): what the ring
    // holds is stale, and the lumps are learnt anew before the card hears it.
    void restart();

    // Counted from the first read on: what piled up before it is no fault.
    uint64_t underruns() const { return underruns_; }
    uint64_t overruns() const { return ring_.overruns() - overrun_base_; }
    FeedFigures figures() const;

private:
    void begin(size_t frames);
    void note_fill(size_t fill, size_t frames);
    // After a gap or a cut: the resampler forgets what went before (and its
    // settling frames are dropped), the clock takes the fill's mean as given;
    // returns what is waiting then.
    size_t start_afresh(double mean_fill);
    // The first window: the ring drained as the card would, to see the
    // producer's lumps before the card hears any of it; nothing to read.
    size_t measure(size_t waiting, size_t frames);
    // Up to `frames` out of the ring at the recovered rate; fewer if it runs dry.
    size_t resample(float* stereo, size_t frames);

    FrameRing ring_;
    Cushion cushion_;
    ClockRecovery clock_;
    SteeredResampler resampler_;
    std::vector<float> staged_;  // taken from the ring, not yet resampled
    size_t staged_pos_ = 0, staged_len_ = 0;
    bool started_ = false;
    bool priming_ = true;
    bool measuring_ = true, reading_ = false;
    size_t holding_ = 0;  // card frames to wait before reading, for the cushion to fill
    uint64_t overrun_base_ = 0, overruns_before_ = 0;
    size_t windows_before_ = 0;  // the cushion's, judged before this start
    uint64_t underruns_ = 0, missing_ = 0;
    // Over the reads since the cushion first filled.
    double fill_sum_ = 0;
    uint64_t fill_frames_ = 0;
    size_t fill_min_ = SIZE_MAX, fill_max_ = 0;
    double correction_low_ = 0, correction_high_ = 0;
};

// A live source's read: the feed while its producer runs; once that has
// ended, what is left in the ring and then silence.
size_t read_live(LiveFeed& feed, SourceEnd& end, float* stereo, size_t frames);
