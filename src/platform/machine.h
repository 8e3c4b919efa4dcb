// The one emulated PC: memory, bus, clock, devices, and the services that the
// system reaches through pc.h. Every service enters the machine first, which
// brings timed device work up to date and delivers pending interrupts.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/event_queue.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/port_bus.h"
#include "platform/vga.h"

struct MachineConfig {
    unsigned fps = 70;                        // passes a second; 0 unpaced
    uint32_t heap_bytes = DosHeap::default_bytes;
    uint64_t port_cost_us = 1;                // on a virtual clock
};

// Anything a machine owns beside its fixed devices (the sound card and its friends).
class Attachment {
public:
    virtual ~Attachment() = default;
};

struct PassStats {
    uint32_t passes = 0;
    uint64_t first_pass_start_us = 0;
    uint64_t last_pass_end_us = 0;
    // Each pass's time before pacing, counted by whole microseconds (the
    // last bucket takes everything longer), so a run of days stays small.
    // Fresh zero pages from calloc: only the buckets a run reaches take memory.
    static constexpr uint32_t work_buckets = 200001;
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> work_histogram{static_cast<uint32_t*>(std::calloc(work_buckets, sizeof(uint32_t)))};
    uint32_t work_max_us = 0;
    void add_work(uint64_t us)
    {
        uint32_t v = us > UINT32_MAX ? UINT32_MAX : (uint32_t)us;
        work_histogram[v < work_buckets ? v : work_buckets - 1]++;
        if (v > work_max_us) work_max_us = v;
    }
    // The smallest time that at least the fraction p of the passes took at most.
    uint32_t work_percentile(double p) const;
};

class Machine {
public:
    Machine(Host& host, const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& current();
    static bool has_current();
    static void set_current(Machine* machine);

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

    template <class T>
    T& attach(std::unique_ptr<T> thing)
    {
        T& ref = *thing;
        attachments_.push_back(std::move(thing));
        return ref;
    }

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
    void wait_until(uint64_t target_us);
    void present_if_due(uint64_t now_us, bool force);
    void pump_if_due();

    std::vector<std::unique_ptr<Attachment>> attachments_;
    uint32_t pass_ = 0;
    bool loop_running_ = false;
    uint64_t pass_start_us_ = 0;
    uint64_t pace_base_us_ = 0;
    uint64_t paced_passes_ = 0;
    uint64_t next_present_us_ = 0;
    uint64_t next_refresh_us_ = 0;
    uint64_t last_pump_host_us_ = 0;
    PassStats stats_;
    static Machine* current_;
};
