// The one emulated PC: the motherboard (memory, bus, clock, event queue, CPU,
// both 8259s, both 8237s, VGA, keyboard) and the services that the system
// reaches through pc.h. Every service enters the machine first, which brings
// timed device work up to date and delivers pending interrupts. A sound card
// is built from the board's parts by whoever wants one, and kept there.
#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/dma_controller.h"
#include "platform/event_queue.h"
#include "platform/frame_pacer.h"
#include "platform/host.h"
#include "platform/interrupt_controller.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pass_stats.h"
#include "platform/port_bus.h"
#include "platform/vga.h"

struct MachineConfig {
    unsigned fps = 70;  // passes a second; 0 unpaced
    uint32_t heap_bytes = DosHeap::default_bytes;
    uint64_t port_cost_us = 1;  // on a virtual clock
};

class Machine {
public:
    Machine(Host& host, const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the services reach (CurrentMachine says which).
    static Machine& current();

    Host& host;
    MachineConfig config;
    Clock clock;
    EventQueue events;
    PortBus ports;
    PhysicalMemory memory;
    DosHeap heap;
    VgaDevice vga;
    Keyboard keyboard;
    Cpu cpu;
    InterruptControllers pic;
    DmaControllers dma;

    // Brings device time up to now and delivers interrupts.
    void enter();
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    void delay_us(uint64_t microseconds);
    bool kbhit();
    int getch();
    void set_video_mode(uint8_t mode);
    uint32_t calendar_seconds();
    void loop_start();
    void frame_end();
    bool loop_running() const { return loop_running_; }
    uint32_t pass() const { return pass_; }
    const PassStats& stats() const { return stats_; }

private:
    // Ends the run (RunEnded) when the host cannot go on.
    static void go_on(HostStatus status);
    void wait_until(uint64_t target_us);
    void present_if_due(uint64_t now_us, bool force);
    void pump_if_due();

    uint32_t pass_ = 0;
    bool loop_running_ = false;
    uint64_t pass_start_us_ = 0;
    FramePacer pacer_;
    uint64_t next_present_us_ = 0;
    uint64_t next_refresh_us_ = 0;
    uint64_t last_pump_host_us_ = 0;
    PassStats stats_;
    static void set_current(Machine* machine);
    static Machine* current_;
    friend class CurrentMachine;
};

// The machine the services reach while this lives; the one before it again after.
class CurrentMachine {
public:
    explicit CurrentMachine(Machine& machine);
    ~CurrentMachine();
    CurrentMachine(const CurrentMachine&) = delete;
    CurrentMachine& operator=(const CurrentMachine&) = delete;

private:
    Machine* previous_;
};
