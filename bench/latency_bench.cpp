// Capture latency in machine time: from a step in the line-in to the first
// frame whose samples show it, over steps at many points of the capture
// blocks, for each card model. The figures are counters (milliseconds of
// machine time); the benchmark's own times only say how long the runs took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "capture/SBDRV.h"
#include "core/entry.h"
#include "state/state.h"
#include "platform/machine.h"
#include "platform/sound_card.h"
#include "support/board.h"

namespace {

// Silence, then half of full scale from input frame `at` on.
class StepInput : public AudioInput {
public:
    explicit StepInput(uint64_t at) : at_(at) {}
    size_t read(float* stereo, size_t frames) override
    {
        for (size_t i = 0; i < frames; i++) stereo[2 * i] = stereo[2 * i + 1] = read_ + i < at_ ? 0.0f : 0.5f;
        read_ += frames;
        return frames;
    }

private:
    uint64_t at_;
    uint64_t read_ = 0;
};

// One run: the start-up's card steps, the capture, then frames at 70 a
// second until one shows the step. Returns the latency in microseconds.
double one_latency(CardModel model, uint64_t step_frame)
{
    FakeHost host;
    Machine machine(host, MachineConfig{});
    CurrentMachine current(machine);
    reset_state();
    sb_reset_state();
    StepInput line_in(step_frame);
    auto card = make_sound_card(machine, CardConfig{model}, &line_in);
    alloc_buffers();
    find_sb();
    sb_rate = 44100;
    sbinit(0);
    sb_stereo = 1;
    sb_start_transfer();
    uint64_t step_us = machine.clock.now_us() + step_frame * 1000000 / AudioInput::rate_hz;
    double latency = -1;
    platform_loop_start();
    for (int pass = 0; pass < 1000 && latency < 0; pass++) {
        acquire_samples();
        for (int c = 0; c < 2 && latency < 0; c++)
            for (int i = 0; i < 1024; i++)
                if (array[c][i] >= 160) {
                    latency = (double)(machine.clock.now_us() - step_us);
                    break;
                }
        platform_frame_end();
    }
    sb_stop_transfer();
    sb_unhook_irq();
    free_buffers();
    return latency;
}

void BM_CaptureLatency(benchmark::State& state, CardModel model)
{
    double block_ms = model == CardModel::sb16 ? 2048 / 88.2 : 2048 * 0.022;
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        // Steps one second in, spread over two blocks in 40 places.
        for (int k = 0; k < 40; k++) {
            uint64_t frame = 44100 + (uint64_t)(k * 2 * block_ms * 44.1 / 40);
            ms.push_back(one_latency(model, frame) / 1000.0);
        }
    }
    std::sort(ms.begin(), ms.end());
    double mean = 0;
    for (double v : ms) mean += v;
    mean /= (double)ms.size();
    state.counters["block_ms"] = block_ms;
    state.counters["min_ms"] = ms.front();
    state.counters["mean_ms"] = mean;
    state.counters["max_ms"] = ms.back();
    state.counters["max_blocks"] = ms.back() / block_ms;
}
BENCHMARK_CAPTURE(BM_CaptureLatency, sb16, CardModel::sb16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureLatency, sbpro, CardModel::sbpro)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureLatency, sb2, CardModel::sb2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
