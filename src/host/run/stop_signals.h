// Ctrl+C, kill, a closed terminal and Ctrl+\ end a run as Escape does, so
// that the closing lines are said and a recording is finished; a second one
// ends it at once. The process then exits 128 + the signal's number. A file
// size limit is no signal to die of: the write fails and says so.
#pragma once
#include "platform/host.h"

class StopSignals {
public:
    // Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored already:
    // nohup keeps its meaning) and ignores SIGXFSZ.
    static void install();
    // The last signal caught (0: none), and how many have come.
    static int last();
    static int count();
    // 128 + the last signal, or `code` when none came.
    static int exit_code(int code);

    // Around a call into a library that may wait for an answer that never
    // comes (a display server that forgot our window): a stop signal that
    // arrives while one is held, or is pending when it is taken, ends the
    // process within a second if the call has not returned by then.
    class Guard {
    public:
        Guard();
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    };
};

// Puts the signals into the run: the host's pump turns the first into
// Escape (again whenever no key waits, as a closed window does) and a second
// into the end of the run.
class SignalledHost : public Host {
public:
    explicit SignalledHost(Host& host) : host_(host) {}

    bool real_time() const override { return host_.real_time(); }
    uint64_t monotonic_us() override { return host_.monotonic_us(); }
    void sleep_us(uint64_t microseconds) override { host_.sleep_us(microseconds); }
    uint32_t calendar_start() override { return host_.calendar_start(); }
    HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override
    {
        return host_.video_mode_changed(mode, screen);
    }
    void present(const Screen& screen) override { host_.present(screen); }
    HostStatus pump(Keyboard& keyboard) override;
    bool keyboard_can_answer() override { return StopSignals::count() > 0 || host_.keyboard_can_answer(); }
    void refresh(uint64_t time_us, const Screen& screen) override { host_.refresh(time_us, screen); }
    void loop_started(Keyboard& keyboard) override { host_.loop_started(keyboard); }
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        host_.pass_ended(pass, screen, keyboard);
    }

private:
    Host& host_;
};
