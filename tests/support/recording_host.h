// A test host that keeps every presented picture with the machine time at
// which it was shown, for checking what a viewer saw and for how long.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "capture/SBDRV.h"
#include "state/state.h"
#include "support/fake_host.h"

struct PresentedScreen {
    uint64_t time_us;
    bool enabled;
    std::array<uint8_t, 768> dac;
    std::vector<uint8_t> pixels;
};

class RecordingHost : public FakeHost {
public:
    void present(const Screen& screen) override
    {
        FakeHost::present(screen);
        PresentedScreen p{machine ? machine->clock.now_us() : 0, screen.enabled, {}, {}};
        for (int i = 0; i < 768; i++) p.dac[i] = screen.dac[i];
        p.pixels.assign(screen.pixels, screen.pixels + 64000);
        shown.push_back(std::move(p));
    }

    Machine* machine = nullptr;
    std::vector<PresentedScreen> shown;
};

// Like MachineFixture, with the recording host.
class RecordingFixture {
public:
    explicit RecordingFixture(MachineConfig config = MachineConfig{}) : machine(host, config), current(machine)
    {
        host.machine = &machine;
        reset_state();
        sb_reset_state();
    }
    RecordingHost host;
    Machine machine;
    CurrentMachine current;
};
