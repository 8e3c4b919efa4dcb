// SBDRV: the Sound Blaster capture driver, at register level.
#pragma once
#include <cstdint>

#include "platform/pc.h"

// Driver state.
extern uint16_t sb_base;
extern int16_t sb_irq;
extern int16_t sb_dma8;
extern int16_t sb_dma16;
extern int16_t dsp_major;
extern int16_t dsp_minor;
extern int16_t sb_dsp4;
extern int16_t sb_status;
extern int16_t sb_auto_init;
extern int16_t sb_sixteen_bit;
extern int16_t sb_allow_16bit;
extern int16_t sb_recording;
extern int16_t sb_probing;
extern uint16_t sb_rate;
extern int16_t sb_stereo;
extern int16_t sb_running;
extern int16_t sb_hooked;
extern volatile int16_t sb_irq_count;
extern volatile int16_t sb_toggle;
extern uint16_t sb_read_pos;
extern int16_t sb_buffers_ready;
extern uint8_t* sb_work8[2];
extern uint16_t* sb_work16[2];
extern uint8_t* sb_dma8_buf;
extern uint16_t* sb_dma16_buf;
extern const char* const sb_messages[9];

// The handler's vector and line as hooked, and whether the line was masked
// before: unhooking gives the line back as it found it.
extern interrupt_handler sb_saved_vector;
extern uint8_t sb_hooked_vector;
extern uint16_t sb_hooked_mask_port;
extern uint8_t sb_hooked_irq_bit;
extern int16_t sb_line_was_masked;

// Physical page and offset of the DMA buffers (a word offset for 16 bits).
extern uint8_t sb_dma8_page;
extern uint16_t sb_dma8_offset;
extern uint8_t sb_dma16_page;
extern uint16_t sb_dma16_offset;

// The DSP status waits give up after this many polls (about 65 ms of ISA
// reads); dsp_read then returns 0xFF, dsp_write drops its byte, and
// dsp_timed_out is set (dsp_reset clears it).
constexpr uint32_t dsp_wait_polls = 65536;
extern int16_t dsp_timed_out;

// The channel register set of the channel in use.
extern uint16_t dma_mask_port, dma_flipflop_port, dma_mode_port;
extern uint16_t dma_addr_port, dma_count_port, dma_page_port;
extern uint8_t dma_mask_on, dma_mask_off, dma_mode;
extern uint8_t irq_vector;
extern uint16_t pic_mask_port;
extern uint8_t pic_irq_bit;

// DSP access and card detection.
uint8_t dsp_read();
void dsp_write(uint8_t value);
int16_t dsp_reset(uint16_t base);
void dsp_get_version();
int16_t sb_scan_base();

// Probing and configuration.
int16_t find_sb();
int16_t sb_configure(uint16_t base, int16_t irq, int16_t dma8, int16_t dma16);
int16_t sbinit(int16_t allow16);
void sb_set_direction(int16_t recording);
uint32_t sb_linear_address(const void* pointer);

// Transfers and the interrupt.
uint8_t sb_time_constant(uint16_t rate);
void sb_start_transfer();
void sb_stop_transfer();
void sb_interrupt();
void sb_copy_block();
void sb_restart_block();
void sb_hook_irq();
void sb_unhook_irq();

// Buffers and the next sample.
int16_t sb_alloc_buffers();
uint16_t sb_read_sample();

// Put the driver back to its state at program start (for tests).
void sb_reset_state();
