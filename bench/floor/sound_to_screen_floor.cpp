// The sound-to-screen floor in machine time: the program as a user runs it,
// headless on the virtual clock, fed the latency probe's own stimulus (loud
// 60 Hz bursts of 50 ms at random phases, between stretches of silence), and
// judged by the probe's own criterion on every display refresh: the first
// refresh after a burst's first sample whose picture differs from the
// refresh before in at least THRESHOLD pixels of REGION, reaching row TOP or
// above, all in the probe's window (--scale 2: 640x480, the picture inside
// its border as the window shows it).
// Nothing of the host lies between the sound and the card here; what is
// measured is the card's block, the system's double buffer, its pass and the
// refresh. Each burst's delay is split where the machine spends it:
//   fill      the burst's first sample to the end of its capture block
//   readable  that block end to the interrupt after which the system reads it
//   pass      that interrupt to the first pass whose samples hold the burst
//   shown     that pass's start to the refresh that shows the strong change
// Usage: zelm_floor_bench bars|meters [BURSTS] [--card MODEL]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "capture/SBDRV.h"
#include "core/entry.h"
#include "state/state.h"
#include "host/headless/headless_host.h"
#include "host/window/presenter.h"
#include "host/keys/key_script.h"
#include "host/run/wrapped_host.h"
#include "host/keys/scripted_host.h"
#include "host/audio/audio_source.h"
#include "platform/machine.h"
#include "host/run/card_option.h"
#include "platform/sound_card.h"

namespace {

constexpr int window_w = 640, window_h = 480;
constexpr double rate = AudioInput::rate_hz;

struct Scene {
    const char* name;
    const char* keys;
    int rx, ry, rw, rh, top, threshold;
};
// As bench/sound_to_screen.sh gives them to the probe.
constexpr Scene scenes[] = {
    {"bars", "C@1 F2@2", 0, 300, 640, 172, 450, 3000},
    {"meters", "C@1 F2@2 Alt+F1@3", 0, 0, 640, 60, 60, 1500},
};

// The probe's playback: silence, and at each burst's frame a cosine at full
// scale (its first sample is the loudest). Logs where each read stood in
// machine time, so that a frame's moment is the card's own.
class BurstInput : public AudioSource {
public:
    BurstInput(std::vector<int64_t> starts, Clock& clock) : starts_(std::move(starts)), clock_(clock) {}
    size_t read(float* stereo, size_t frames) override
    {
        for (size_t i = 0; i < frames; i++) {
            float v = (float)sample_at(read_ + (int64_t)i) / 32768.0f;
            stereo[2 * i] = stereo[2 * i + 1] = v;
        }
        reads_.push_back({clock_.now_us(), read_, frames, sb_irq_count});
        read_ += (int64_t)frames;
        return frames;
    }
    bool live() const override { return false; }
    std::string describe() const override { return "bursts"; }

    // The machine moment at which the card sampled `frame`, in us.
    double moment_of(int64_t frame) const
    {
        for (auto& r : reads_)
            if (frame >= r.first && frame < r.first + (int64_t)r.frames)
                return (double)r.at_us - (double)(r.first + (int64_t)r.frames - 1 - frame) * 1e6 / rate;
        return -1;
    }
    // The moments the card's blocks ended: the system counts an interrupt
    // between the slice that ends a block and the next one.
    std::vector<double> block_ends() const
    {
        std::vector<double> ends;
        for (size_t i = 0; i + 1 < reads_.size(); i++)
            if (reads_[i + 1].interrupts != reads_[i].interrupts) ends.push_back((double)reads_[i].at_us + 1e6 / rate);
        return ends;
    }

private:
    int16_t sample_at(int64_t f) const
    {
        for (int64_t s : starts_)
            if (f >= s && f < s + burst_frames)
                return (int16_t)std::lrint(32767.0 * std::cos(2 * std::numbers::pi * 60.0 * (double)(f - s) / rate));
        return 0;
    }
    static constexpr int64_t burst_frames = 2205;
    struct Read {
        uint64_t at_us;
        int64_t first;
        size_t frames;
        int16_t interrupts;
    };
    std::vector<int64_t> starts_;
    Clock& clock_;
    int64_t read_ = 0;
    std::vector<Read> reads_;
};

struct Refresh {
    uint64_t at_us;
    int changed;  // window pixels of the region unlike the refresh before
    int top;      // highest window row among them
};

struct Pass {
    uint64_t start_us;
    int loudest;  // of the samples the pass read, away from the 8-bit middle
};

// Every refresh judged as the probe's watcher judges its polls; every pass's samples.
class FloorHost : public WrappedHost {
public:
    FloorHost(Host& inner, const Scene& scene) : WrappedHost(inner), scene_(scene)
    {
        // The window's pixel -> the picture's (-1: the border, in the overscan colour).
        SDL_Rect p = picture_rect(window_w, window_h);
        source_.assign(window_w * window_h, -1);
        for (int y = 0; y < 200; y++)
            for (int wy = p.y + y * p.h / 200; wy < p.y + (y + 1) * p.h / 200; wy++)
                for (int x = 0; x < 320; x++)
                    for (int wx = p.x + x * p.w / 320; wx < p.x + (x + 1) * p.w / 320; wx++)
                        source_[wy * window_w + wx] = y * 320 + x;
    }
    Machine* machine = nullptr;
    std::vector<Refresh> refreshes, handed;
    std::vector<Pass> passes;

    // Every refresh of the VGA, and every picture handed to the host as a pass ends.
    void refresh(uint64_t time_us, const Screen& screen) override { judge(time_us, screen, last_refresh_, refreshes); }
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        int loudest = 0;
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < 1024; i++) loudest = std::max(loudest, std::abs((int)array[c][i] - 128));
        passes.push_back({machine->stats().last_pass_end_us, loudest});
        judge(machine->clock.now_us(), screen, last_handed_, handed);
        WrappedHost::pass_ended(pass, screen, keyboard);
    }

private:
    const Scene& scene_;
    std::vector<int> source_;
    std::vector<uint32_t> last_refresh_, last_handed_;

    // What the window shows, compared with what it showed before.
    void judge(uint64_t time_us, const Screen& screen, std::vector<uint32_t>& last, std::vector<Refresh>& log)
    {
        auto rgb = [&](int index) {
            const uint8_t* c = screen.dac + 3 * index;
            return screen.enabled && screen.mode == 0x13
                       ? (uint32_t)shown_level(c[0]) << 16 | (uint32_t)shown_level(c[1]) << 8 | shown_level(c[2])
                       : 0u;
        };
        std::vector<uint32_t> now((size_t)scene_.rw * scene_.rh);
        for (int wy = scene_.ry; wy < scene_.ry + scene_.rh; wy++)
            for (int wx = scene_.rx; wx < scene_.rx + scene_.rw; wx++) {
                int from = source_[wy * window_w + wx];
                now[(wy - scene_.ry) * scene_.rw + wx - scene_.rx] =
                    rgb(from < 0 ? screen.overscan : screen.pixels[from]);
            }
        if (!last.empty()) {
            int changed = 0, top = window_h;
            for (size_t i = 0; i < now.size(); i++)
                if (now[i] != last[i]) {
                    changed++;
                    top = std::min(top, scene_.ry + (int)i / scene_.rw);
                }
            log.push_back({time_us, changed, top});
        }
        last = std::move(now);
    }
};

struct Figures {
    std::vector<double> total, handed, fill, readable, pass, shown;
};

void print_range(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-9s n=0\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    double mean = 0;
    for (double x : v) mean += x;
    mean /= (double)v.size();
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    std::printf("  %-9s n=%zu min %.1f  median %.1f  max %.1f  mean %.1f ms\n", what, n, v.front(), median, v.back(),
                mean);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelm_floor_bench bars|meters [BURSTS] [--card MODEL]\n");
        return 2;
    }
    const Scene* scene = nullptr;
    for (auto& s : scenes)
        if (std::strcmp(argv[1], s.name) == 0) scene = &s;
    if (!scene) {
        std::fprintf(stderr, "zelm_floor_bench: no scene %s (bars, meters)\n", argv[1]);
        return 2;
    }
    int bursts = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 100;
    std::string card_option = "sb16";
    for (int i = 2; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--card") == 0) card_option = argv[i + 1];

    // The probe's schedule: the first burst well after the scene is up, then
    // every 2.5 s, each moved later by 0..100 ms (its seed, its formula).
    std::vector<int64_t> starts;
    std::srand(4242);
    for (int k = 0; k < bursts; k++)
        starts.push_back((int64_t)std::llround((16.0 + k * 2.5 + 0.1 * (std::rand() / (RAND_MAX + 1.0))) * rate));
    uint32_t frames = (uint32_t)((16.0 + bursts * 2.5 + 1.0) * 70);

    KeyScript script(scene->keys, frames);
    HeadlessHost headless(false);
    ScriptedHost scripted(headless, script);
    FloorHost host(scripted, *scene);
    Machine machine(host, MachineConfig{});
    host.machine = &machine;
    CurrentMachine current(machine);
    BurstInput input(starts, machine.clock);
    auto card = make_sound_card(machine, parse_card_option(card_option), &input);
    script.at_start(machine.keyboard);
    // The system finds its font and pictures beside the program.
    std::string own = ZELM_BINARY;
    char* system_argv[] = {own.data(), nullptr};
    // The system's console lines are not the figures.
    std::fflush(stdout);
    int console = dup(1), quiet = open("/dev/null", O_WRONLY);
    if (!getenv("FLOOR_CONSOLE")) dup2(quiet, 1);
    int code = zelm_main(1, system_argv);
    std::fflush(stdout);
    dup2(console, 1);
    if (code != 0) {
        std::fprintf(stderr, "zelm_floor_bench: the run ended with %d\n", code);
        return 1;
    }

    Figures f;
    std::vector<double> ends = input.block_ends();
    for (int64_t s : starts) {
        double play = input.moment_of(s);
        if (play < 0) continue;
        auto strong = [&](const Refresh& r) {
            return (double)r.at_us > play && r.changed >= scene->threshold && r.top <= scene->top;
        };
        auto shown = std::find_if(host.refreshes.begin(), host.refreshes.end(), strong);
        auto handed = std::find_if(host.handed.begin(), host.handed.end(), strong);
        auto read = std::find_if(host.passes.begin(), host.passes.end(),
                                 [&](const Pass& p) { return (double)p.start_us > play && p.loudest >= 64; });
        auto end = std::lower_bound(ends.begin(), ends.end(), play);
        if (shown == host.refreshes.end() || handed == host.handed.end() || read == host.passes.end() ||
            end == ends.end() || end + 1 == ends.end())
            continue;
        double block_end = *end, next_end = *(end + 1);
        f.total.push_back(((double)shown->at_us - play) / 1000);
        f.handed.push_back(((double)handed->at_us - play) / 1000);
        f.fill.push_back((block_end - play) / 1000);
        f.readable.push_back((next_end - block_end) / 1000);
        f.pass.push_back(((double)read->start_us - next_end) / 1000);
        f.shown.push_back(((double)shown->at_us - (double)read->start_us) / 1000);
    }
    std::printf("%s, %s, %d bursts (%zu judged), criterion: >= %d px of %d,%d,%d,%d reaching row %d\n", scene->name,
                card_option.c_str(), bursts, f.total.size(), scene->threshold, scene->rx, scene->ry, scene->rw,
                scene->rh, scene->top);
    print_range("floor", f.total);
    print_range("handed", f.handed);
    print_range("fill", f.fill);
    print_range("readable", f.readable);
    print_range("pass", f.pass);
    print_range("shown", f.shown);
    return 0;
}
