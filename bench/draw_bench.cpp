// The drawing primitives at full-screen size.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_machine.h"
#include "gfx/draw.h"
#include "platform/pc.h"

namespace {

void BM_BlurWholeScreen(benchmark::State& state)
{
    BenchMachine m;
    uint8_t* w = video_window();
    for (int i = 0; i < 65536; i++) w[i] = (uint8_t)(i * 13 + i / 320);
    for (auto _ : state) {
        blur_region(0, 0, 319, 199);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 318 * 198);
}
BENCHMARK(BM_BlurWholeScreen)->Unit(benchmark::kMicrosecond);

// 640 rays from the centre, one to every column of the top and bottom rows.
void BM_LineFan640(benchmark::State& state)
{
    BenchMachine m;
    std::memset(video_window(), 0, 65536);
    int16_t colour = 0;
    for (auto _ : state) {
        for (int16_t x = 0; x < 320; x++) {
            draw_line(160, 100, x, 0, colour);
            draw_line(160, 100, x, 199, colour);
        }
        colour++;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 640);
}
BENCHMARK(BM_LineFan640)->Unit(benchmark::kMicrosecond);

}  // namespace
