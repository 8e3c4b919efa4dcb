// The card's analogue input: the host's 44100 Hz stereo line-in, at the
// mixer's level, sampled at the rate the DSP runs at, by linear interpolation
// between input frames. A live source comes here resampled once already,
// steered to its producer's clock where its ring is: at sb16's 22050 the step
// is 2 and nothing is interpolated again; at a time constant's rate a high
// tone loses about as much once more (BM_ToneSteeredThenLineIn: 10 kHz
// -2.9 dB against -1.5 dB), which 8-bit samples for the spectra bear.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_input.h"
#include "platform/input_level.h"

class LineIn {
public:
    explicit LineIn(AudioInput* input) : input_(input) {}
    // Starts sampling afresh, `frame_rate_hz` output frames a second, from
    // where the input stands now.
    void start(double frame_rate_hz);
    // The next `frames` output frames (left, right interleaved), the last
    // sampled at machine time `last_us`, reading the input they need; missing
    // input is silence.
    void produce(float* stereo, size_t frames, uint64_t last_us);
    AudioInput* input() const { return input_; }
    InputLevel& level() { return level_; }

private:
    AudioInput* input_;
    InputLevel level_;
    double step_ = 1.0;        // input frames per output frame
    double position_ = 0.0;    // of the next output frame, in held_ frames
    std::vector<float> held_;  // input frames read, from frame floor(position_) on
};
