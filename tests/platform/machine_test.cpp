// The machine's clock, bus, timed events and interrupt delivery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "support/board.h"

namespace {

TEST(PortBus, UnclaimedPortsReadFFAndClaimsGoAwayWithTheirHandle)
{
    BoardFixture f;
    EXPECT_EQ(port_in(0x300), 0xFF);
    struct Echo : PortDevice {
        uint8_t last = 0;
        uint8_t read_port(uint16_t) override { return last; }
        void write_port(uint16_t, uint8_t v) override { last = v; }
    } echo;
    {
        PortRange range = f.machine.ports.claim(0x300, 2, &echo);
        port_out(0x301, 0x5A);
        EXPECT_EQ(port_in(0x300), 0x5A);
        EXPECT_THROW((void)f.machine.ports.claim(0x301, 1, &echo), std::logic_error);
    }
    EXPECT_EQ(port_in(0x300), 0xFF);
}

TEST(PortBus, TraceHasEveryAccessWithItsMachineTime)
{
    BoardFixture f;
    char* text = nullptr;
    size_t size = 0;
    FILE* trace = open_memstream(&text, &size);
    f.machine.ports.set_trace(trace);
    port_out(0x3C8, 5);
    port_in(0x3DA);
    f.machine.ports.set_trace(nullptr);
    fclose(trace);
    EXPECT_STREQ(text, "1 out 0x03C8 0x05\n2 in 0x03DA 0x00\n");
    free(text);
}

TEST(Clock, VirtualTimeMovesByDelaysAndPortCostsOnly)
{
    BoardFixture f;
    EXPECT_EQ(f.machine.clock.now_us(), 0u);
    dos_delay(25);
    EXPECT_EQ(f.machine.clock.now_us(), 25000u);
    port_in(0x80);
    EXPECT_EQ(f.machine.clock.now_us(), 25001u);
    EXPECT_EQ(dos_time(), 915148800u);
    dos_delay(2000);
    EXPECT_EQ(dos_time(), 915148802u);
}

TEST(Events, DelayWakesForEachEventOnTimeAndInOrder)
{
    BoardFixture f;
    std::vector<uint64_t> seen;
    for (uint64_t t : {7000u, 3000u, 5000u})
        f.machine.events.schedule(t, [&](uint64_t due) { seen.push_back(due * 1000 + f.machine.clock.now_us()); });
    dos_delay(10);
    ASSERT_EQ(seen.size(), 3u);
    // Each ran at its own due time, not at the end of the wait.
    EXPECT_EQ(seen[0], 3000u * 1000 + 3000u);
    EXPECT_EQ(seen[1], 5000u * 1000 + 5000u);
    EXPECT_EQ(seen[2], 7000u * 1000 + 7000u);
}

// Events that do not wake a wait: in real time the wait sleeps through them
// and they run at the next wake, in order, each told its own due time; on a
// virtual clock (headless) each still runs at its own time.
TEST(Events, ARealTimeWaitSleepsThroughEventsThatDoNotWakeIt)
{
    struct Case {
        bool real_time;
        std::vector<uint64_t> run_at;  // machine time of each event's run
    } cases[] = {{true, {5000, 5000, 5000, 5000}}, {false, {1000, 2000, 3000, 5000}}};
    for (auto& c : cases) {
        SteppingHost stepping;
        FakeHost virtual_host;
        Host& host = c.real_time ? static_cast<Host&>(stepping) : virtual_host;
        Machine machine(host, MachineConfig{});
        CurrentMachine current(machine);
        uint64_t t0 = machine.clock.now_us();
        std::vector<uint64_t> dues, run_at;
        auto note = [&](uint64_t due) {
            dues.push_back(due - t0);
            run_at.push_back(machine.clock.now_us() - t0);
        };
        for (uint64_t t : {3000u, 1000u, 2000u}) machine.events.schedule(t0 + t, note, false);
        machine.events.schedule(t0 + 5000, note);
        dos_delay(10);
        EXPECT_EQ(dues, (std::vector<uint64_t>{1000, 2000, 3000, 5000})) << c.real_time;
        EXPECT_EQ(run_at, c.run_at) << c.real_time;
    }
}

// Events at one time run in the order they were scheduled, those scheduled
// from inside a run that are due already run in the same pass, and a
// cancelled one never runs.
TEST(Events, EqualTimesKeepTheirOrderAndCancelledOnesDoNotRun)
{
    EventQueue queue;
    std::string ran;
    auto mark = [&](char c) { return [&ran, c](uint64_t) { ran += c; }; };
    queue.schedule(1000, mark('a'));
    EventQueue::Id b = queue.schedule(1000, mark('b'));
    queue.schedule(500, [&](uint64_t) {
        ran += 'c';
        queue.schedule(1000, mark('e'), false);
    });
    queue.schedule(1000, mark('d'));
    queue.schedule(3000, mark('f'));
    queue.cancel(b);
    EXPECT_EQ(queue.next_due(), 500u);
    EXPECT_EQ(queue.run_due(2000), 4);
    EXPECT_EQ(ran, "cade");
    EXPECT_EQ(queue.next_due(), 3000u);
    EXPECT_EQ(queue.next_waking_due(), 3000u);
}

struct OneShotController : InterruptController {
    std::vector<int> pending;
    std::vector<int> unhandled_vectors;
    int acknowledge() override
    {
        if (pending.empty()) return -1;
        int v = pending.front();
        pending.erase(pending.begin());
        return v;
    }
    void unhandled(int vector) override { unhandled_vectors.push_back(vector); }
};

int handled = 0;
bool flag_inside = true;
void count_handler()
{
    handled++;
    flag_inside = Machine::current().cpu.interrupts_enabled();
}

TEST(Interrupts, DeliveredAtTheNextServiceWhenEnabledWithTheFlagClearInside)
{
    BoardFixture f;
    OneShotController pic;
    f.machine.cpu.set_controller(&pic);
    handled = 0;
    dos_set_vector(0x0D, count_handler);
    EXPECT_EQ(dos_get_vector(0x0D), count_handler);
    disable();
    pic.pending = {0x0D};
    port_in(0x80);
    EXPECT_EQ(handled, 0);
    enable();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(flag_inside);
    EXPECT_TRUE(f.machine.cpu.interrupts_enabled());
    pic.pending = {0x0E};
    port_in(0x80);
    ASSERT_EQ(pic.unhandled_vectors.size(), 1u);
    EXPECT_EQ(pic.unhandled_vectors[0], 0x0E);
    f.machine.cpu.set_controller(nullptr);
}

TEST(Frames, PacingHoldsTheMachineSpeed)
{
    BoardFixture f;
    platform_loop_start();
    for (int i = 0; i < 70; i++) platform_frame_end();
    EXPECT_NEAR((double)f.machine.clock.now_us(), 1000000.0, 100.0);
    EXPECT_EQ(f.machine.stats().passes, 70u);
}

// The display's refresh as a monitor sees it: every frame time once, in
// order, with the screen as it was at that moment, however the passes run.
TEST(Frames, EveryRefreshIsReportedOnceWithTheScreenOfItsMoment)
{
    struct RefreshLog : FakeHost {
        struct Seen {
            uint64_t time_us;
            uint8_t pixel;
            bool enabled;
        };
        std::vector<Seen> seen;
        void refresh(uint64_t time_us, const Screen& screen) override
        {
            seen.push_back({time_us, screen.pixels[0], screen.enabled});
        }
    } host;
    Machine machine(host, MachineConfig{});
    CurrentMachine current(machine);
    bios_set_video_mode(0x13);
    platform_loop_start();
    std::vector<std::pair<uint64_t, uint8_t>> written;  // when each pixel value was set
    uint64_t screen_off_us = 0;
    for (int pass = 0; pass < 40; pass++) {
        video_window()[0] = (uint8_t)pass;
        written.push_back({machine.clock.now_us(), (uint8_t)pass});
        if (pass % 5 == 0) dos_delay(25);  // as the cube does
        if (pass == 20) {
            port_out(0x3C4, 1);
            port_out(0x3C5, 0x21);
            screen_off_us = machine.clock.now_us();
        }
        platform_frame_end();
    }
    uint64_t end = machine.clock.now_us();

    ASSERT_EQ(host.seen.size(), end / VgaDevice::frame_us + 1);
    for (size_t k = 0; k < host.seen.size(); k++) {
        const auto& s = host.seen[k];
        ASSERT_EQ(s.time_us, k * VgaDevice::frame_us);
        uint8_t expected = 0;
        for (auto& [at, value] : written)
            if (at <= s.time_us) expected = value;
        EXPECT_EQ(s.pixel, expected) << "refresh " << k;
        EXPECT_EQ(s.enabled, s.time_us < screen_off_us) << "refresh " << k;
    }
}

// A host that cannot go on returns its exit code; the machine ends the run
// by throwing out of the service, to whoever started the system.
TEST(Machine, AHostThatCannotGoOnEndsTheRunThroughTheService)
{
    struct FailingHost : FakeHost {
        HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override
        {
            FakeHost::video_mode_changed(mode, screen);
            return mode == 0x13 ? host_ends_run(2) : host_ok;
        }
        HostStatus pump(Keyboard&) override { return pumps++ < 3 ? host_ok : host_ends_run(130); }
        int pumps = 0;
    } host;
    Machine machine(host, MachineConfig{});
    CurrentMachine current(machine);
    int code = -1;
    try {
        bios_set_video_mode(0x13);
    } catch (const RunEnded& ended) {
        code = ended.exit_code;
    }
    EXPECT_EQ(code, 2);
    EXPECT_EQ(host.modes, std::vector<uint8_t>{0x13});
    code = -1;
    try {
        bios_set_video_mode(0x03);
        platform_loop_start();
        for (int pass = 0; pass < 10; pass++) platform_frame_end();
    } catch (const RunEnded& ended) {
        code = ended.exit_code;
    }
    EXPECT_EQ(code, 130);
    EXPECT_EQ(host.pumps, 4);
}

}  // namespace
