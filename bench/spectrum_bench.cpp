// compute_spectra on a frame of noise: two 512-point transforms, their
// magnitudes and the scaling.
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/fft.h"
#include "analysis/spectrum.h"
#include "bench_machine.h"

namespace {

void fill_noise(uint8_t* samples, int count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < count; i++) samples[i] = (uint8_t)byte(gen);
}

void BM_ComputeSpectra(benchmark::State& state)
{
    BenchMachine m;
    pair_average = (int16_t)state.range(0);
    fill_noise(array[0], 1025, 1);
    fill_noise(array[1], 1025, 2);
    // range(1) == 1: the samples change between calls, as from frame to
    // frame; 0: the same samples again, as for a second call in one frame.
    bool new_samples = state.range(1) == 1;
    uint8_t flip = 0;
    for (auto _ : state) {
        if (new_samples) array[0][0] = ++flip;
        compute_spectra(array[0], array[1]);
        benchmark::DoNotOptimize(fft_data[0][1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeSpectra)
    ->ArgNames({"pair_average", "new_samples"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_FftForward512(benchmark::State& state)
{
    float re[512], im[512];
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> value(-128.0f, 127.0f);
    for (int i = 0; i < 512; i++) re[i] = value(gen), im[i] = 512.0f;
    for (auto _ : state) {
        fft_forward(re, im, 512);
        benchmark::ClobberMemory();
        // Keep the values in range: the transform would grow them without bound.
        for (int i = 0; i < 512; i++) re[i] *= (1.0f / 512.0f), im[i] *= (1.0f / 512.0f);
    }
}
BENCHMARK(BM_FftForward512)->Unit(benchmark::kMicrosecond);

}  // namespace
