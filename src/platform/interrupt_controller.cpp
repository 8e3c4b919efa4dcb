/*
 * Turns changes on device lines into vectors for the CPU. raise() latches a request in one of the
 * two controllers, acknowledge() picks the one with the best priority and marks it in service, and
 * an end-of-interrupt command clears it so that lines of the same or lower priority can come
 * through again. An interrupt from the second controller is in service on both, so it has to be
 * ended on both.
 */
#include "platform/interrupt_controller.h"

namespace {

// Bit 0 has the highest priority, so the lowest set bit is the line to serve.
int lowest_bit(unsigned bits)
{
    for (int i = 0; i < 8; i++)
        if (bits & (1u << i)) return i;
    return -1;
}

}  // namespace

void Pic8259::write_command(uint8_t value)
{
    if (value & 0x10) {  // ICW1 starts an initialisation
        icw1_ = value;
        init_step_ = 2;
        // The line levels are kept: a line still high must fall and rise again before it makes a
        // new request.
        imr_ = irr_ = isr_ = 0;
        read_isr_ = false;
    } else if (value & 0x08) {  // OCW3
        if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    } else if (value & 0x20) {  // OCW2 with EOI; rotations are not used on a PC
        end_of_interrupt((value & 0x40) ? (value & 0x07) : -1);
    }
}

void Pic8259::write_data(uint8_t value)
{
    bool single = (icw1_ & 0x02) != 0, needs_icw4 = (icw1_ & 0x01) != 0;
    switch (init_step_) {
    case 2:
        vector_base_ = value & 0xF8;
        // ICW3 is skipped for a single controller and ICW4 unless ICW1 asked for it; at step 0
        // writes go to the mask again. ICW1 0x11 takes the steps 2, 3, 4, 0.
        init_step_ = !single ? 3 : needs_icw4 ? 4 : 0;
        break;
    case 3: init_step_ = needs_icw4 ? 4 : 0; break;
    case 4: init_step_ = 0; break;
    default: imr_ = value;
    }
}

void Pic8259::set_line(int line, bool high)
{
    uint8_t bit = (uint8_t)(1u << line);
    if (high && !(levels_ & bit)) irr_ |= bit;
    levels_ = high ? (levels_ | bit) : (levels_ & ~bit);
}

int Pic8259::deliverable(bool cascade) const
{
    int line = lowest_bit((irr_ | (cascade ? 0x04 : 0)) & ~imr_);
    if (line < 0) return -1;
    int serving = lowest_bit(isr_);
    if (serving >= 0 && line >= serving) return -1;
    return line;
}

void Pic8259::start_service(int line)
{
    uint8_t bit = (uint8_t)(1u << line);
    isr_ |= bit;
    irr_ &= ~bit;
}

void Pic8259::end_of_interrupt(int line)
{
    if (line < 0) line = lowest_bit(isr_);
    if (line >= 0) isr_ &= ~(1u << line);  // nothing in service: ignored
}

InterruptControllers::InterruptControllers(PortBus& ports, Cpu& cpu)
    : cpu_(cpu), master_ports_(ports.claim(0x20, 2, this)), slave_ports_(ports.claim(0xA0, 2, this))
{
    cpu_.set_controller(this);
}

InterruptControllers::~InterruptControllers() { cpu_.set_controller(nullptr); }

void InterruptControllers::set_line(int irq, bool high)
{
    if (irq == 2) irq = 9;
    if (irq < 0 || irq > 15) return;
    if (irq < 8) master_.set_line(irq, high);
    else slave_.set_line(irq - 8, high);
}

void InterruptControllers::raise(int irq) { set_line(irq, true); }
void InterruptControllers::lower(int irq) { set_line(irq, false); }

int InterruptControllers::acknowledge()
{
    int s = slave_.deliverable(false);
    int m = master_.deliverable(s >= 0);
    if (m < 0) return -1;
    master_.start_service(m);
    if (m != 2) return master_.vector_base() + m;
    slave_.start_service(s);
    return slave_.vector_base() + s;
}

// What the BIOS's default handlers do: silence a line nobody handles (mask it
// and end its interrupt), except line 9, which goes on to vector 0x0A, where
// programs written for the XT's IRQ 2 hook it.
void InterruptControllers::unhandled(int vector)
{
    int master_line = vector - master_.vector_base();
    if (master_line >= 0 && master_line < 8) {
        master_.mask_line(master_line);
        master_.end_of_interrupt(master_line);
        return;
    }
    int slave_line = vector - slave_.vector_base();
    if (slave_line < 0 || slave_line >= 8) return;
    if (slave_line == 1) {
        if (interrupt_handler irq2 = cpu_.vector(0x0A)) {
            slave_.end_of_interrupt(1);
            // Cpu::deliver() calls unhandled() with the flag still set, so it is cleared here to
            // run the handler as any other, and set again for the loop to go on.
            cpu_.set_interrupt_flag(false);
            irq2();  // ends the first controller's interrupt itself
            cpu_.set_interrupt_flag(true);
            return;
        }
    }
    slave_.mask_line(slave_line);
    slave_.end_of_interrupt(slave_line);
    master_.end_of_interrupt(2);
}

uint8_t InterruptControllers::read_port(uint16_t port)
{
    switch (port) {
    case 0x20:
        if (master_.reads_isr()) return master_.isr();
        // The cascade request is not latched, so bit 2 is worked out from the second controller's
        // unmasked requests.
        return master_.irr() | ((slave_.irr() & ~slave_.imr()) ? 0x04 : 0);
    case 0x21: return master_.read_data();
    case 0xA0: return slave_.reads_isr() ? slave_.isr() : slave_.irr();
    default: return slave_.read_data();
    }
}

void InterruptControllers::write_port(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x20: master_.write_command(value); break;
    case 0x21: master_.write_data(value); break;
    case 0xA0: slave_.write_command(value); break;
    default: slave_.write_data(value); break;
    }
}
