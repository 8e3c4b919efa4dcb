// The cost of one pass of the frame loop, headless, scene by scene (random
// samples, automatic scene changes off), and of the beat flash.
#include <benchmark/benchmark.h>

#include "bench_machine.h"
#include "core/entry.h"
#include "state/state.h"
#include "gfx/vga.h"
#include "scenes/scenes.h"

namespace {

// The shared buffers, a graphics screen and the start-up palette, in random mode.
struct Stage {
    BenchMachine bench;
    Stage()
    {
        random_mode = 1;
        set_graphics_mode();
        fill_screen(1);
        load_cosine_palette();
        set_palette_entry(1, 0, 0, 21);
        read_palette(saved_palette);
    }
};

void BM_FramePass(benchmark::State& state)
{
    Stage stage;
    auto wanted = (int16_t)state.range(0);
    auto_scenes = 0;
    scene = wanted;
    for (auto _ : state) {
        if (scene != wanted && beat_wait == 0) scene = wanted;  // a beat flash picks another scene
        frame_pass();
    }
    state.SetLabel("scene " + std::to_string(wanted));
}
BENCHMARK(BM_FramePass)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

void BM_BeatFlash(benchmark::State& state)
{
    Stage stage;
    for (auto _ : state) beat_flash();
}
BENCHMARK(BM_BeatFlash)->Unit(benchmark::kMicrosecond);

}  // namespace
