/*
 * Holds the storage for the capture driver's shared state, and bodies for its functions that touch
 * no port and return at once. Callers take the 0 from dsp_reset, sb_configure and sb_scan_base as
 * failure, whereas 0 from sb_alloc_buffers means success. sb_read_sample returns 128, the midpoint
 * of an unsigned 8-bit sample, so a scope fed from it shows a flat line.
 */
#include "capture/SBDRV.h"
// placeholder until the driver lands
uint16_t sb_base; int16_t sb_irq; int16_t sb_dma8; int16_t sb_dma16; int16_t dsp_major; int16_t dsp_minor;
int16_t sb_dsp4; int16_t sb_status; int16_t sb_auto_init; int16_t sb_sixteen_bit; int16_t sb_allow_16bit = 1;
int16_t sb_recording; int16_t sb_probing; uint16_t sb_rate = 22050; int16_t sb_stereo; int16_t sb_running;
// The handler changes sb_irq_count and sb_toggle while ordinary code runs; volatile makes
// test_transfer read the count afresh after its delay.
int16_t sb_hooked; volatile int16_t sb_irq_count; volatile int16_t sb_toggle; uint16_t sb_read_pos;
int16_t sb_buffers_ready; uint8_t* sb_work8[2]; uint16_t* sb_work16[2]; uint8_t* sb_dma8_buf; uint16_t* sb_dma16_buf;
// Positions match the status codes: probe_failed(3) corresponds to the IRQ or 8-bit DMA text,
// probe_failed(4) to the 16-bit one.
const char* const sb_messages[9] = {"", "No Soundblaster found", "Unknown error", "Can't find IRQ or 8 Bit DMA",
    "Can't find 16 Bit DMA Channel", "Can't allocate 8 Bit doublebuffer", "Can't allocate 16 Bit doublebuffer",
    "Can't allocate 8 Bit DMA Buffer", "Can't allocate 16 Bit DMA Buffer"};
uint16_t dma_mask_port, dma_flipflop_port, dma_mode_port, dma_addr_port, dma_count_port, dma_page_port;
uint8_t dma_mask_on, dma_mask_off, dma_mode, irq_vector; uint16_t pic_mask_port; uint8_t pic_irq_bit;
uint8_t dsp_read() { return 0xFF; }
void dsp_write(uint8_t) {}
int16_t dsp_reset(uint16_t) { return 0; }
void dsp_get_version() {}
int16_t sb_scan_base() { return 0; }
int16_t find_sb() { return 0; }
int16_t sb_configure(uint16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t sbinit(int16_t) { return 0; }
void sb_set_direction(int16_t) {}
uint32_t sb_linear_address(const void*) { return 0; }
uint8_t sb_time_constant(uint16_t) { return 0; }
void sb_start_transfer() {}
void sb_stop_transfer() {}
void sb_interrupt() {}
void sb_copy_block() {}
void sb_restart_block() {}
void sb_hook_irq() {}
void sb_unhook_irq() {}
int16_t sb_alloc_buffers() { return 0; }
uint16_t sb_read_sample() { return 128; }
void sb_reset_state() {}
