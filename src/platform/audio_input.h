// The card's line-in as the emulated PC sees the host's audio: stereo frames
// at 44100 Hz, pulled by the card as machine time passes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

// How a source fed on another clock (a sound server) kept up with the card,
// for --stats. Fills are of the ring between them, taken before each read.
struct FeedFigures {
    double target_fill_ms = 0, mean_fill_ms = 0, min_fill_ms = 0, max_fill_ms = 0;
    // Input consumed per output, less one: the producer's clock against the
    // card's as learnt, and the range of what was applied.
    double correction_ppm = 0, lowest_correction_ppm = 0, highest_correction_ppm = 0;
    uint64_t frames_lost = 0;     // dropped from a ring that was too full
    uint64_t frames_missing = 0;  // silence where the ring ran dry
};

class AudioInput {
public:
    static constexpr unsigned rate_hz = 44100;
    virtual ~AudioInput() = default;
    // Fills up to `frames` interleaved stereo frames (left, right; -1..1) that
    // follow the ones read before; returns how many it had. The card takes
    // the rest as silence.
    virtual size_t read(float* stereo, size_t frames) = 0;
    // The same, as the card takes them: the last at machine time `last_us`.
    // The card's slices may run late; a listener that places what the card
    // took in time goes by this, not by the clock.
    virtual size_t read_at(float* stereo, size_t frames, uint64_t last_us)
    {
        (void)last_us;
        return read(stereo, frames);
    }
    // Counted for --stats: reads that found too little, frames the ring dropped.
    virtual uint64_t underruns() const { return 0; }
    virtual uint64_t overruns() const { return 0; }
    // Only a source fed on another clock has them.
    virtual std::optional<FeedFigures> feed_figures() const { return std::nullopt; }
};
