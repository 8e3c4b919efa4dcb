// A high tone on a live input's way to the card: the host's steered
// resampler (a clock 100 ppm apart), then the card's LineIn at the rate the
// DSP runs at, against LineIn alone on the same tone. Each reports what is
// left of the tone's level (its RMS against the tone's own, in dB) beside the
// time a frame takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/audio/steered_resampler.h"
#include "platform/audio_input.h"
#include "platform/line_in.h"

namespace {

constexpr double amplitude = 0.5;

// A sine at 44100 Hz, endless.
class Tone : public AudioInput {
public:
    explicit Tone(double hz) : step_(2 * std::numbers::pi * hz / rate_hz) {}
    size_t read(float* stereo, size_t frames) override
    {
        for (size_t k = 0; k < frames; k++, n_++)
            stereo[2 * k] = stereo[2 * k + 1] = (float)(amplitude * std::sin(step_ * (double)n_));
        return frames;
    }

private:
    double step_;
    uint64_t n_ = 0;
};

// The tone through the steered resampler, as a live feed hands it on.
class Steered : public AudioInput {
public:
    Steered(double hz, double ppm) : tone_(hz), ratio_(1 + ppm * 1e-6) {}
    size_t read(float* stereo, size_t frames) override
    {
        size_t made = 0;
        while (made < frames) {
            if (pos_ == held_.size() / 2) {
                held_.assign(2 * 256, 0.0f);
                tone_.read(held_.data(), 256);
                pos_ = 0;
            }
            auto step = resampler_.process(held_.data() + 2 * pos_, held_.size() / 2 - pos_, stereo + 2 * made,
                                           frames - made, ratio_);
            pos_ += step.used;
            made += step.made;
        }
        return frames;
    }

private:
    Tone tone_;
    double ratio_;
    SteeredResampler resampler_;
    std::vector<float> held_;
    size_t pos_ = 0;
};

double level_db(AudioInput& input, double card_rate_hz, benchmark::State& state)
{
    LineIn line_in(&input);
    line_in.start(card_rate_hz);
    std::vector<float> out(2 * 4096);
    double sum = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        line_in.produce(out.data(), 4096, 0);
        for (size_t k = 0; k < 4096; k++) sum += (double)out[2 * k] * out[2 * k];
        n += 4096;
    }
    state.SetItemsProcessed((int64_t)n);
    double rms = std::sqrt(sum / (double)n);
    return 20 * std::log10(rms / (amplitude / std::sqrt(2.0)));
}

// range(0): the tone's Hz; range(1): the card's frames a second (sb16: 22050
// by 41h; sb2: 22222 by time constant 211; sbpro in stereo: half of that).
void BM_ToneThroughLineIn(benchmark::State& state)
{
    Tone tone((double)state.range(0));
    state.counters["level_dB"] = level_db(tone, (double)state.range(1), state);
}

void BM_ToneSteeredThenLineIn(benchmark::State& state)
{
    Steered steered((double)state.range(0), 100);
    state.counters["level_dB"] = level_db(steered, (double)state.range(1), state);
}

void tones(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"hz", "card_hz"});
    for (int64_t hz : {1000, 5000, 10000}) b->Args({hz, 22050})->Args({hz, 22222});
    b->Args({1000, 11111})->Args({5000, 11111});
}
BENCHMARK(BM_ToneThroughLineIn)->Apply(tones);
BENCHMARK(BM_ToneSteeredThenLineIn)->Apply(tones);

}  // namespace
