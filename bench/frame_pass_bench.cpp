// The cost of one pass of the frame loop, headless, scene by scene (random
// samples, automatic scene changes off), and of the beat flash.
#include <benchmark/benchmark.h>

#include "core/entry.h"
#include "core/state.h"
#include "gfx/vga.h"
#include "platform/machine.h"
#include "scenes/scenes.h"

namespace {

class BenchHost : public Host {
public:
    bool real_time() const override { return false; }
    uint64_t monotonic_us() override { return 0; }
    void sleep_us(uint64_t) override {}
    uint32_t calendar_start() override { return 915148800; }
    void video_mode_changed(uint8_t, const Screen&) override {}
    void present(const Screen&) override {}
    void pump(Keyboard&) override {}
    bool keyboard_can_answer() override { return false; }
};

struct Stage {
    BenchHost host;
    Machine machine{host, MachineConfig{}};
    Stage()
    {
        Machine::set_current(&machine);
        reset_state();
        random_mode = 1;
        alloc_buffers();
        set_graphics_mode();
        fill_screen(1);
        load_cosine_palette();
        set_palette_entry(1, 0, 0, 21);
        read_palette(saved_palette);
    }
    ~Stage()
    {
        free_buffers();
        Machine::set_current(nullptr);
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
