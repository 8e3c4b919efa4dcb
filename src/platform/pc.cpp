// The system's services, each entering the one machine.
#include "platform/pc.h"

#include "platform/machine.h"

// Follows the current machine: Machine::set_current points it at that machine's memory, or at null
// when there is none.
uint8_t* a000_window = nullptr;

uint8_t port_in(uint16_t port) { return Machine::current().in(port); }
void port_out(uint16_t port, uint8_t value) { Machine::current().out(port, value); }
void port_out16(uint16_t port, uint16_t value)
{
    Machine& m = Machine::current();
    // Two separate byte writes, each charged and entered on its own, so device events can run
    // between them. 0x1234 sends 0x34 first, then 0x12; port 0xFFFF wraps to 0 for the high byte.
    m.out(port, (uint8_t)(value & 0xFF));
    m.out((uint16_t)(port + 1), (uint8_t)(value >> 8));
}

void bios_set_video_mode(uint8_t mode) { Machine::current().set_video_mode(mode); }
void bios_set_overscan(uint8_t colour)
{
    Machine& m = Machine::current();
    m.enter();
    m.vga.set_overscan(colour);
}


void* dos_malloc(size_t bytes)
{
    Machine& m = Machine::current();
    m.enter();
    return m.heap.allocate(bytes);
}
void dos_free(void* block)
{
    Machine& m = Machine::current();
    m.enter();
    m.heap.release(block);
}
uint32_t dos_free_memory()
{
    Machine& m = Machine::current();
    m.enter();
    return m.heap.free_bytes();
}
// Looks the address up without entering the machine, so no event or interrupt runs here.
uint32_t linear_address(const void* pointer) { return Machine::current().memory.address_of(pointer); }

int dos_kbhit() { return Machine::current().kbhit() ? 1 : 0; }
int dos_getch() { return Machine::current().getch(); }

// Widened before multiplying, as 32 bits would overflow above 4294967 ms.
void dos_delay(unsigned milliseconds) { Machine::current().delay_us((uint64_t)milliseconds * 1000); }
uint32_t dos_time() { return Machine::current().calendar_seconds(); }

interrupt_handler dos_get_vector(int number)
{
    Machine& m = Machine::current();
    m.enter();
    return m.cpu.vector(number);
}
void dos_set_vector(int number, interrupt_handler handler)
{
    Machine& m = Machine::current();
    m.enter();
    m.cpu.set_vector(number, handler);
}
// Does not enter the machine, so asking for interrupts off delivers none on the way.
void disable() { Machine::current().cpu.set_interrupt_flag(false); }
void enable()
{
    Machine& m = Machine::current();
    // The flag goes up before enter, so that its delivery step already finds interrupts allowed.
    m.cpu.set_interrupt_flag(true);
    m.enter();
}

void platform_loop_start() { Machine::current().loop_start(); }
void platform_frame_end() { Machine::current().frame_end(); }
