#include "host/audio/steered_resampler.h"

#include <samplerate.h>

#include <stdexcept>
#include <string>

struct SteeredResampler::State {
    SRC_STATE* src = nullptr;
};

SteeredResampler::SteeredResampler() : state_(std::make_unique<State>())
{
    int error = 0;
    // The line-in is analysed, never heard, and the ratio stays within
    // 0.2 % of one: libsamplerate's linear converter is close enough (a
    // sine's error under 0.3 % at 1.5 kHz), holds back no more than a frame,
    // and costs a tenth of its fastest sinc, which was an eighth of our CPU.
    state_->src = src_new(SRC_LINEAR, 2, &error);
    if (!state_->src) throw std::runtime_error(std::string("cannot start a resampler: ") + src_strerror(error));
}

SteeredResampler::~SteeredResampler() { src_delete(state_->src); }

void SteeredResampler::reset() { src_reset(state_->src); }

SteeredResampler::Step SteeredResampler::process(const float* in, size_t in_frames, float* out, size_t out_frames,
                                                 double input_per_output)
{
    SRC_DATA data{};
    data.data_in = in;
    data.data_out = out;
    data.input_frames = (long)in_frames;
    data.output_frames = (long)out_frames;
    data.src_ratio = 1.0 / input_per_output;
    if (src_process(state_->src, &data) != 0) return {in_frames, 0};
    return {(size_t)data.input_frames_used, (size_t)data.output_frames_gen};
}
