// No window: a virtual clock, unless a live input holds it to real time.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host.h"

// Headless runs start their calendar at a fixed moment, so they repeat exactly.

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(bool real_time) : real_time_(real_time) {}
    bool real_time() const override { return real_time_; }
    uint64_t monotonic_us() override;
    void sleep_us(uint64_t microseconds) override;
    uint32_t calendar_start() override;
    HostStatus video_mode_changed(uint8_t, const Screen&) override { return host_ok; }
    void present(const Screen&) override {}
    HostStatus pump(Keyboard&) override { return host_ok; }
    // No key comes but a script's (a wrapper's).
    bool keyboard_can_answer() override { return false; }

private:
    bool real_time_;
};
