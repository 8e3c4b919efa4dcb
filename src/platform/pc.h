// The services of the emulated PC as the system sees them: what a DOS C
// compiler's library and the BIOS would give a real-mode program.
#pragma once
#include <cstddef>
#include <cstdint>

// IN/OUT on the ISA bus; a port with no device reads 0xFF.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

// int 10h: function 00h and function 10h/01h.
void bios_set_video_mode(uint8_t mode);
void bios_set_overscan(uint8_t colour);

// The 64 KiB at A000h, a view into physical memory: a fixed address, as a
// far pointer to A000:0000 is on the real machine.
extern uint8_t* a000_window;
inline uint8_t* video_window() { return a000_window; }

// The DOS heap, inside the emulated physical memory.
void* dos_malloc(size_t bytes);
void dos_free(void* block);
uint32_t dos_free_memory();
uint32_t linear_address(const void* pointer);

// The BIOS keyboard buffer: a character, or 0 and then the scan code.
int dos_kbhit();
int dos_getch();

// Millisecond wait and calendar seconds.
void dos_delay(unsigned milliseconds);
uint32_t dos_time();

// Interrupt vectors and the interrupt flag.
typedef void (*interrupt_handler)();
interrupt_handler dos_get_vector(int number);
void dos_set_vector(int number, interrupt_handler handler);
void disable();
void enable();

// Called once right before the first pass of the frame loop, and once at the
// end of every pass: holds the machine's speed, shows the picture, pumps events.
void platform_loop_start();
void platform_frame_end();
