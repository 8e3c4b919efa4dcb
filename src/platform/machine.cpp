#include "platform/machine.h"

#include <cstring>
#include <stdexcept>

#include "platform/pc.h"

Machine* Machine::current_ = nullptr;

Machine& Machine::current()
{
    if (current_ == nullptr) throw std::logic_error("no machine");
    return *current_;
}
void Machine::set_current(Machine* machine)
{
    current_ = machine;
    a000_window = machine ? machine->memory.video_window() : nullptr;
}

CurrentMachine::CurrentMachine(Machine& machine) : previous_(Machine::current_) { Machine::set_current(&machine); }
CurrentMachine::~CurrentMachine() { Machine::set_current(previous_); }

Machine::Machine(Host& host_, const MachineConfig& config_)
    : host(host_),
      config(config_),
      clock(host_),
      heap(memory, config_.heap_bytes),
      vga(ports, memory, clock),
      pic(ports, cpu),
      dma(ports, memory),
      pacer_(config_.fps)
{}

void Machine::go_on(HostStatus status)
{
    if (!status.go_on()) throw RunEnded{status.exit_code};
}

Machine::~Machine()
{
    if (current_ == this) set_current(nullptr);
}

void Machine::enter()
{
    // Time only moves forward between entries, so the screen here is the one
    // each refresh since the last entry saw.
    for (uint64_t now = clock.now_us(); now >= next_refresh_us_; next_refresh_us_ += VgaDevice::frame_us)
        host.refresh(next_refresh_us_, vga.screen());
    events.run_due(clock.now_us());
    cpu.deliver();
}

uint8_t Machine::in(uint16_t port)
{
    clock.charge_us(config.port_cost_us);
    enter();
    return ports.in(port, clock.now_us());
}

void Machine::out(uint16_t port, uint8_t value)
{
    clock.charge_us(config.port_cost_us);
    enter();
    ports.out(port, value, clock.now_us());
}

// Waits in machine time, waking for every device event on time, and keeps the
// display and the host's events going at the display's rate. In real time
// the wait sleeps through events that do not wake it (the system is waiting
// and sees nothing of them); they run at the next wake, in order, each with
// its own due time. A virtual clock stops at every event, as before.
void Machine::wait_until(uint64_t target_us)
{
    for (;;) {
        enter();
        uint64_t now = clock.now_us();
        present_if_due(now, false);
        if (now >= target_us) break;
        uint64_t next = target_us;
        uint64_t due = clock.real_time() ? events.next_waking_due() : events.next_due();
        if (due < next) next = due;
        if (next_present_us_ < next) next = next_present_us_;
        if (next <= now) next = now + 1;
        clock.wait_until_us(next);
    }
}

void Machine::delay_us(uint64_t microseconds) { wait_until(clock.now_us() + microseconds); }

void Machine::present_if_due(uint64_t now_us, bool force)
{
    if (!force && now_us < next_present_us_) return;
    next_present_us_ = now_us + VgaDevice::frame_us;
    Screen screen = vga.screen();
    if (screen.mode == 0x13) host.present(screen);
    go_on(host.pump(keyboard));
    last_pump_host_us_ = now_us;
}

void Machine::pump_if_due()
{
    uint64_t now = clock.now_us();
    // The frame hook pumps every pass; a key test between pumps looks only if a pass is overdue.
    if (now - last_pump_host_us_ >= 2 * VgaDevice::frame_us || now < last_pump_host_us_) {
        go_on(host.pump(keyboard));
        last_pump_host_us_ = now;
    }
}

bool Machine::kbhit()
{
    enter();
    if (!keyboard.has_key()) pump_if_due();
    return keyboard.has_key();
}

int Machine::getch()
{
    enter();
    while (!keyboard.has_key()) {
        if (!host.keyboard_can_answer()) return 13;  // nobody can answer: go on as after Enter
        delay_us(10000);
    }
    return keyboard.read();
}

void Machine::set_video_mode(uint8_t mode)
{
    enter();
    if (loop_running_ && mode != 0x13) {
        // The loop has ended inside its last pass.
        loop_running_ = false;
        stats_.passes = pass_ + 1;
        stats_.last_pass_end_us = clock.now_us();
        stats_.add_work(stats_.last_pass_end_us - pass_start_us_);
    }
    go_on(host.video_mode_changed(mode, vga.screen()));
    vga.set_mode(mode);
    if (mode == 0x13) present_if_due(clock.now_us(), true);
}

uint32_t Machine::calendar_seconds()
{
    enter();
    return host.calendar_start() + (uint32_t)(clock.now_us() / 1000000);
}

void Machine::loop_start()
{
    enter();
    loop_running_ = true;
    pass_ = 0;
    pass_start_us_ = clock.now_us();
    pacer_.start(pass_start_us_);
    stats_ = PassStats{};
    stats_.first_pass_start_us = pass_start_us_;
    host.loop_started(keyboard);
}

void Machine::frame_end()
{
    enter();
    uint64_t now = clock.now_us();
    stats_.add_work(now - pass_start_us_);
    present_if_due(now, pacer_.paced());  // unpaced: at the display's rate
    host.pass_ended(pass_, vga.screen(), keyboard);
    pass_++;
    stats_.passes = pass_;
    if (pacer_.paced()) {
        uint64_t target = pacer_.pass_end_us(now);
        // The picture was just shown; the wait for the pass's end need not show it again.
        if (next_present_us_ < target + 1) next_present_us_ = target + 1;
        wait_until(target);
    } else {
        go_on(host.pump(keyboard));
    }
    pass_start_us_ = clock.now_us();
    stats_.last_pass_end_us = pass_start_us_;
}
