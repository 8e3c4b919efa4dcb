/*
 * Runs pending hardware interrupts one after another, asking the controller for vectors until it
 * has none or the interrupt flag is clear.
 */
#include "platform/cpu.h"

int Cpu::deliver()
{
    // A handler that calls back in here gets 0, even with the flag set again, so deliveries don't
    // nest.
    if (controller_ == nullptr || delivering_) return 0;
    int delivered = 0;
    delivering_ = true;
    while (interrupt_flag_) {
        int vector = controller_->acknowledge();
        if (vector < 0) break;
        interrupt_handler handler = vectors_[vector & 0xFF];
        if (handler == nullptr) {
            controller_->unhandled(vector);
            continue;
        }
        interrupt_flag_ = false;
        handler();
        interrupt_flag_ = true;  // IRET restores the flag
        delivered++;
    }
    delivering_ = false;
    return delivered;
}
