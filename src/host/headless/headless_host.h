// No window: a virtual clock (unless a live input holds it to real time), the
// key script, and PNG dumps of the shown picture.
#pragma once
#include <cstdint>
#include <string>

#include "host/headless/pass_recorder.h"
#include "platform/host.h"

// Headless runs start their calendar at a fixed moment, so they repeat exactly.

class HeadlessHost : public Host {
public:
    HeadlessHost(PassRecorder& recorder, bool real_time);
    bool real_time() const override { return real_time_; }
    uint64_t monotonic_us() override;
    void sleep_us(uint64_t microseconds) override;
    uint32_t calendar_start() override;
    HostStatus video_mode_changed(uint8_t mode, const Screen& previous) override
    {
        recorder_.video_mode_changed(mode, previous);
        return host_ok;
    }
    void present(const Screen&) override {}
    HostStatus pump(Keyboard& keyboard) override
    {
        recorder_.pump(keyboard);
        return host_ok;
    }
    // Only held scripted keys can still come.
    bool keyboard_can_answer() override { return recorder_.holding_keys(); }
    void loop_started(Keyboard& keyboard) override { recorder_.loop_started(keyboard); }
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        recorder_.pass_ended(pass, screen, keyboard);
    }

private:
    PassRecorder& recorder_;
    bool real_time_;
};
