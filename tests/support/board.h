// What a platform test needs and nothing of the system: a host with a virtual
// clock, and a machine made current for the test's lifetime.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

// Keys only when a test pushes them, and a record of what was presented.
class FakeHost : public Host {
public:
    bool real_time() const override { return false; }
    uint64_t monotonic_us() override { return 0; }
    void sleep_us(uint64_t) override {}
    uint32_t calendar_start() override { return 915148800; }  // the fixed moment of headless runs: 1999-01-01
    HostStatus video_mode_changed(uint8_t mode, const Screen&) override
    {
        modes.push_back(mode);
        return host_ok;
    }
    void present(const Screen& screen) override
    {
        presents++;
        last_enabled = screen.enabled;
    }
    HostStatus pump(Keyboard&) override { return host_ok; }
    bool keyboard_can_answer() override { return false; }

    std::vector<uint8_t> modes;
    int presents = 0;
    bool last_enabled = true;
};

// A real-time host whose monotonic clock moves only when the test steps it
// (a pass's work) or the machine sleeps (pacing): real-time pacing, tested
// without waiting.
class SteppingHost : public FakeHost {
public:
    bool real_time() const override { return true; }
    uint64_t monotonic_us() override { return now_us; }
    void sleep_us(uint64_t microseconds) override
    {
        now_us += microseconds;
        slept_us += microseconds;
    }
    void step(uint64_t microseconds) { now_us += microseconds; }

    uint64_t now_us = 1000000;  // the host's clock does not start at 0
    uint64_t slept_us = 0;
};

class BoardFixture {
public:
    explicit BoardFixture(MachineConfig config = MachineConfig{}) : machine(host, config), current(machine) {}
    BoardFixture(const BoardFixture&) = delete;
    BoardFixture& operator=(const BoardFixture&) = delete;
    FakeHost host;
    Machine machine;
    CurrentMachine current;
};

struct Rgb {
    uint8_t r, g, b;
};

// DAC entry i as the VGA holds it, 6-bit.
inline Rgb dac_entry(Machine& m, int i)
{
    const auto& dac = m.vga.dac();
    return {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
}
