// The cost of presenting, replayed: the pictures of a headless run (its
// --dump, every pass) shown through one presenting path into a window at the
// display's 70.09 Hz, as a live run shows them. Every path and every run sees
// the same pictures, where a live run picks its scenes at random. Prints this
// process's CPU and, given its PID, the X server's, over the same span.
//
//   zelm_present_replay DUMPDIR surface|x11|renderer WIDTH HEIGHT SECONDS [XSERVER_PID]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/window/presenter.h"
#include "host/headless/screen_snapshot.h"
#include "platform/vga.h"
#include "support/run_zelm.h"

namespace {

// Nanoseconds of CPU of every thread of a process, the scheduler's own count.
double process_cpu_ns(long pid)
{
    double sum = 0;
    std::error_code ec;
    for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) sum += ns;
    }
    return sum;
}

double own_cpu_ns()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

bool load(const std::string& dir, std::vector<ScreenSnapshot>& frames)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".png") names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        IndexedPicture p;
        std::string error;
        if (!read_indexed_png(name, p, error) || p.width != 320 || p.height != 200) {
            std::fprintf(stderr, "present_replay: %s: %s\n", name.c_str(),
                         error.empty() ? "not 320x200" : error.c_str());
            return false;
        }
        ScreenSnapshot s;
        std::copy(p.indices.begin(), p.indices.end(), s.pixels.begin());
        // The dump holds the shown 8-bit levels; the DAC's 6-bit ones map back exactly.
        for (size_t i = 0; i < s.dac.size() && i < p.palette.size(); i++)
            s.dac[i] = (uint8_t)((p.palette[i] * 63 + 127) / 255);
        frames.push_back(s);
    }
    return !frames.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s DUMPDIR surface|x11|renderer WIDTH HEIGHT SECONDS [XSERVER_PID]\n", argv[0]);
        return 2;
    }
    std::string path_word = argv[2];
    PresentPath path = path_word == "x11"        ? PresentPath::x11
                       : path_word == "renderer" ? PresentPath::renderer
                                                 : PresentPath::surface;
    int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    long xpid = argc > 6 ? std::atol(argv[6]) : 0;
    std::vector<ScreenSnapshot> frames;
    if (!load(argv[1], frames)) return 1;

    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present_replay: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("present_replay", 0, 0, w, h, 0);
    if (!window) {
        std::fprintf(stderr, "present_replay: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 0; i < 20; i++) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::unique_ptr<Presenter> presenter = make_presenter(path, window);
    if (!presenter || !presenter->layout(w, h, picture_rect(w, h))) {
        std::fprintf(stderr, "present_replay: cannot present through %s\n", path_name(path));
        return 1;
    }
    using clock = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(VgaDevice::frame_us);
    const size_t warm_up = 140;  // two seconds before the count starts
    size_t shown = 0, counted = (size_t)(seconds * 1e6 / VgaDevice::frame_us);
    double cpu0 = 0, x0 = 0;
    clock::time_point start = clock::now(), t0;
    for (; shown < warm_up + counted; shown++) {
        if (shown == warm_up) {
            cpu0 = own_cpu_ns();
            x0 = xpid ? process_cpu_ns(xpid) : 0;
            t0 = clock::now();
        }
        if (!presenter->present(frames[shown % frames.size()].view())) {
            std::fprintf(stderr, "present_replay: %s failed: %s\n", path_name(path), presenter->failure().c_str());
            return 1;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        std::this_thread::sleep_until(start + frame * (shown + 1));
    }
    double wall = std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    double cpu = own_cpu_ns() - cpu0, x = xpid ? process_cpu_ns(xpid) - x0 : 0;
    std::printf("%s %dx%d frames %zu  presenter %.2f %%  X server %.2f %%  sum %.2f %%\n", path_word.c_str(), w, h,
                counted, 100 * cpu / wall, 100 * x / wall, 100 * (cpu + x) / wall);
    presenter.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}
