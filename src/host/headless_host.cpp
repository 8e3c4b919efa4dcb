#include "host/headless_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "host/png_writer.h"
#include "platform/keyboard.h"

// Headless runs start their calendar at a fixed moment, so they repeat exactly.
static constexpr uint32_t fixed_calendar_start = 915148800;  // 1999-01-01 00:00:00 UTC

HeadlessHost::HeadlessHost(const KeyScript& script, std::string dump_dir, unsigned dump_every, bool real_time)
    : script_(script), dump_dir_(std::move(dump_dir)), dump_every_(dump_every ? dump_every : 1), real_time_(real_time)
{
}

uint64_t HeadlessHost::monotonic_us()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void HeadlessHost::sleep_us(uint64_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

uint32_t HeadlessHost::calendar_start()
{
    return real_time_ ? (uint32_t)std::time(nullptr) : fixed_calendar_start;
}

void HeadlessHost::loop_started(Keyboard& keyboard)
{
    loop_running_ = true;
    current_pass_ = 0;
    script_.pass_begins(0, keyboard);
}

void HeadlessHost::pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard)
{
    if (pass % dump_every_ == 0) dump(pass, screen);
    current_pass_ = pass + 1;
    script_.pass_begins(pass + 1, keyboard);
}

void HeadlessHost::video_mode_changed(uint8_t mode, const Screen& previous)
{
    // Leaving graphics after the loop: the last pass's picture.
    if (loop_running_ && mode != 0x13 && previous.mode == 0x13) {
        dump(current_pass_, previous);
        loop_running_ = false;
    }
}

void HeadlessHost::dump(uint32_t pass, const Screen& screen)
{
    if (dump_dir_.empty() || failed_ || (int64_t)pass == last_dumped_) return;
    last_dumped_ = pass;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", pass);
    std::string error;
    if (!write_indexed_png(dump_dir_ + name, screen, error)) {
        std::fprintf(stderr, "zelm: cannot write a dump: %s; no further dumps are written\n", error.c_str());
        failed_ = true;
    }
}
