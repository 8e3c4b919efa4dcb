// The parts of the CPU the system sees: the interrupt vector table and the
// interrupt flag. Hardware interrupts come from an InterruptController (the
// 8259 pair) and are delivered on the system's own thread.
#pragma once
#include <array>
#include <cstdint>

#include "platform/pc.h"

class InterruptController {
public:
    virtual ~InterruptController() = default;
    // The vector of the highest-priority request that may be delivered now,
    // acknowledged (in service from here on); -1 when there is none.
    virtual int acknowledge() = 0;
    // A vector with no handler: what the BIOS default handler does.
    virtual void unhandled(int vector) = 0;
};

class Cpu {
public:
    interrupt_handler vector(int n) const { return vectors_[n & 0xFF]; }
    void set_vector(int n, interrupt_handler handler) { vectors_[n & 0xFF] = handler; }
    bool interrupts_enabled() const { return interrupt_flag_; }
    void set_interrupt_flag(bool on) { interrupt_flag_ = on; }
    void set_controller(InterruptController* controller) { controller_ = controller; }
    // Delivers every pending interrupt while the flag is set; handlers run with
    // the flag clear, as after an INT. Returns how many ran.
    int deliver();

private:
    std::array<interrupt_handler, 256> vectors_{};
    bool interrupt_flag_ = true;
    bool delivering_ = false;
    InterruptController* controller_ = nullptr;
};
