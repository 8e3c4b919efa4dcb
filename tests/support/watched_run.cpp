/*
 * Forks a child that runs the program through host_main with a watching host wrapped around its
 * own, while the parent keeps the read end of a pipe. Each recorded refresh crosses the pipe as a
 * raw Report, followed by a whole ScreenSnapshot if its kept flag is set. Both ends come from one
 * fork, so they agree on struct layout; collect() must read in exactly the order refresh() writes.
 */
#include "support/watched_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/run/host_main.h"
#include "host/run/wrapped_host.h"
#include "platform/vga.h"

namespace {

struct Report {
    int64_t frame;
    uint64_t hash;
    uint8_t kept;
};

// The program's host with a look at every refresh; everything else passes through.
class WatchingHost : public WrappedHost {
public:
    WatchingHost(Host& host, std::FILE* out, std::function<bool(long)>& keep)
        : WrappedHost(host), out_(out), keep_(keep)
    {}

    HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override
    {
        // ended_ is never cleared, so a later return to mode 0x13 adds no frames.
        if (started_ && mode != 0x13) end();
        return inner().video_mode_changed(mode, screen);
    }
    void refresh(uint64_t time_us, const Screen& screen) override
    {
        inner().refresh(time_us, screen);
        if (ended_ || (!started_ && screen.mode != 0x13)) return;
        if (!started_) origin_us_ = time_us;
        started_ = true;
        // The frame comes from elapsed time, not a counter: a refresh 2.5 frame times after the
        // first is frame 2.
        Report r{(int64_t)((time_us - origin_us_) / VgaDevice::frame_us), screen_hash(screen), 0};
        r.kept = keep_ && keep_((long)r.frame);
        std::fwrite(&r, sizeof r, 1, out_);
        if (r.kept) {
            shot_.take(screen);
            std::fwrite(&shot_, sizeof shot_, 1, out_);
        }
    }
    void end()
    {
        ended_ = true;
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    std::function<bool(long)>& keep_;
    ScreenSnapshot shot_;
    bool started_ = false, ended_ = false;
    uint64_t origin_us_ = 0;
};

}  // namespace

uint64_t screen_hash(const Screen& screen)
{
    // 64-bit FNV-1a: xor, then multiply, so the order of the bytes counts.
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    };
    add(screen.pixels, 64000);
    add(screen.dac, 768);
    uint8_t rest[2] = {screen.overscan, (uint8_t)screen.enabled};
    add(rest, 2);
    return h;
}

WatchedRun::WatchedRun(const std::vector<std::string>& args, std::function<bool(long)> keep)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        std::FILE* out = fdopen(fds[1], "w");
        std::vector<std::string> words{ZELM_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        WatchingHost* watching = nullptr;
        HostHooks hooks;
        hooks.program = ZELM_BINARY;
        hooks.watch = [&](Host& host) {
            auto h = std::make_unique<WatchingHost>(host, out, keep);
            watching = h.get();
            return h;
        };
        int code = host_main((int)words.size(), argv.data(), hooks);
        if (watching) watching->end();
        std::fflush(out);
        // _exit skips stdio's own flushing, hence the explicit flush before it.
        _exit(code);
    }
    // While the parent held a write end, collect() would never see end of file.
    close(fds[1]);
    from_child_ = fds[0];
}

WatchedRun::~WatchedRun()
{
    // Closing first makes a child blocked on a full pipe fail its write; waiting first could hang.
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

WatchedScreens WatchedRun::collect()
{
    WatchedScreens screens;
    if (from_child_ < 0) return screens;
    std::FILE* in = fdopen(from_child_, "r");
    // The stream owns the descriptor now; a second collect() returns empty screens.
    from_child_ = -1;
    Report r;
    while (std::fread(&r, sizeof r, 1, in) == 1) {
        // Skipped frames keep hash 0: frame 5 straight after frame 2 leaves 3 and 4 at zero.
        if ((size_t)r.frame >= screens.hashes.size()) screens.hashes.resize((size_t)r.frame + 1, 0);
        screens.hashes[(size_t)r.frame] = r.hash;
        if (r.kept && std::fread(&screens.kept[(long)r.frame], sizeof(ScreenSnapshot), 1, in) != 1) break;
    }
    std::fclose(in);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) screens.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return screens;
}
