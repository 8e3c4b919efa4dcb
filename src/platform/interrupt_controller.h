// The AT's two 8259 interrupt controllers, the second cascaded on line 2 of
// the first.
//   0x20 / 0xA0  write: ICW1 (bit 4 set), OCW2 (0x20 non-specific EOI,
//                0x60+n specific EOI), OCW3 (0x0A read IRR, 0x0B read ISR);
//                read: IRR or ISR as OCW3 chose
//   0x21 / 0xA1  interrupt mask (bit n set masks line n); ICW2..ICW4 during
//                an initialisation
// Edge-triggered: a rising line latches its request, which waits while the
// line is masked. Fully nested: an in-service line holds back itself and every
// lower one until its EOI. Priority 0, 1, the second controller (8..15), 3..7.
// Vectors 0x08..0x0F and 0x70..0x77. An ISA card set to IRQ 2 drives line 9;
// the BIOS hands line 9 on to vector 0x0A.
#pragma once
#include <cstdint>

#include "platform/cpu.h"
#include "platform/port_bus.h"

class Pic8259 {
public:
    explicit Pic8259(uint8_t vector_base, uint8_t mask) : vector_base_(vector_base), imr_(mask) {}

    void write_command(uint8_t value);
    void write_data(uint8_t value);
    bool reads_isr() const { return read_isr_; }
    uint8_t read_data() const { return imr_; }

    // Line `line` goes high or low; only a rising edge latches a request.
    void set_line(int line, bool high);
    // The line that would be acknowledged now, or -1. `cascade` is the second
    // controller's request on line 2 (the first controller only).
    int deliverable(bool cascade) const;
    void start_service(int line);     // acknowledge: request to in-service
    void end_of_interrupt(int line);  // -1: the highest in service

    uint8_t vector_base() const { return vector_base_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }
    void mask_line(int line) { imr_ |= (uint8_t)(1u << line); }

private:
    uint8_t vector_base_;
    uint8_t imr_;
    uint8_t irr_ = 0, isr_ = 0, levels_ = 0;
    bool read_isr_ = false;
    int init_step_ = 0;  // 0: initialised; 2, 3, 4: the ICW expected next
    uint8_t icw1_ = 0;
};

class InterruptControllers : public InterruptController, public PortDevice {
public:
    // What the BIOS leaves: timer, keyboard and the cascade open on the first
    // controller, the real-time clock and line 9 on the second.
    static constexpr uint8_t boot_mask_master = 0xF8;
    static constexpr uint8_t boot_mask_slave = 0xFC;

    InterruptControllers(PortBus& ports, Cpu& cpu);
    ~InterruptControllers() override;

    // A device's interrupt line 0..15 (2 is wired to 9, as on the AT bus).
    void raise(int irq);
    void lower(int irq);

    int acknowledge() override;
    void unhandled(int vector) override;

    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;

    const Pic8259& master() const { return master_; }
    const Pic8259& slave() const { return slave_; }

private:
    void set_line(int irq, bool high);
    Cpu& cpu_;
    Pic8259 master_{0x08, boot_mask_master};
    Pic8259 slave_{0x70, boot_mask_slave};
    PortRange master_ports_, slave_ports_;
};
