// The card's line-in as the emulated PC sees the host's audio: stereo frames
// at 44100 Hz, pulled by the card as machine time passes.
#pragma once
#include <cstddef>
#include <cstdint>

class AudioInput {
public:
    static constexpr unsigned rate_hz = 44100;
    virtual ~AudioInput() = default;
    // Fills up to `frames` interleaved stereo frames (left, right; -1..1) that
    // follow the ones read before; returns how many it had. The card takes
    // the rest as silence.
    virtual size_t read(float* stereo, size_t frames) = 0;
    // Counted for --stats: reads that found too little, frames the ring dropped.
    virtual uint64_t underruns() const { return 0; }
    virtual uint64_t overruns() const { return 0; }
};
