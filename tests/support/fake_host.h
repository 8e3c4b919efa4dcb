// A host for tests: a virtual clock, keys only when a test pushes them, and
// a record of what was presented.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

class FakeHost : public Host {
public:
    bool real_time() const override { return false; }
    uint64_t monotonic_us() override { return 0; }
    void sleep_us(uint64_t) override {}
    uint32_t calendar_start() override { return 915148800; }
    void video_mode_changed(uint8_t mode, const Screen&) override { modes.push_back(mode); }
    void present(const Screen& screen) override { presents++; last_enabled = screen.enabled; }
    void pump(Keyboard&) override {}
    bool keyboard_can_answer() override { return false; }

    std::vector<uint8_t> modes;
    int presents = 0;
    bool last_enabled = true;
};

// A machine made current for the test's lifetime, with the system's shared
// state back at its start values.
class MachineFixture {
public:
    explicit MachineFixture(MachineConfig config = MachineConfig{});
    ~MachineFixture();
    FakeHost host;
    Machine machine;
};
