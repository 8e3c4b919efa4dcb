// The driver's state, one instance, as at program start.
#include "capture/SBDRV.h"

// Holds the storage behind the driver's shared globals, which the DSP, buffer and sample-reading
// code work on directly instead of passing a context around. Statics start at zero, so only the
// values that differ carry an initialiser, and sb_reset_state repeats those by hand.
uint16_t sb_base;
int16_t sb_irq;
int16_t sb_dma8;
int16_t sb_dma16;
int16_t dsp_major;
int16_t dsp_minor;
int16_t sb_dsp4;
int16_t sb_status;
int16_t sb_auto_init;
int16_t sb_sixteen_bit;
int16_t sb_allow_16bit = 1;
int16_t sb_recording;
int16_t sb_probing;
uint16_t sb_rate = 22050;
int16_t sb_stereo;
int16_t sb_running;
int16_t sb_hooked;
volatile int16_t sb_irq_count;
// Indexes sb_work8 and sb_work16 in sb_read_sample, so it must stay 0 or 1.
volatile int16_t sb_toggle;
// Counts samples, not bytes: 2048 of them fill a 2048-byte block or a 4096-byte one of words, and
// the read after index 2047 wraps to 0.
uint16_t sb_read_pos;
int16_t sb_buffers_ready;
uint8_t* sb_work8[2];
uint16_t* sb_work16[2];
uint8_t* sb_dma8_buf;
uint16_t* sb_dma16_buf;

// Indexed by status code, so the order is fixed: sb_alloc_buffers returning 7, for example, means
// the 8-bit DMA buffer failed.
const char* const sb_messages[9] = {"",
                                    "No Soundblaster found",
                                    "Unknown error",
                                    "Can't find IRQ or 8 Bit DMA",
                                    "Can't find 16 Bit DMA Channel",
                                    "Can't allocate 8 Bit doublebuffer",
                                    "Can't allocate 16 Bit doublebuffer",
                                    "Can't allocate 8 Bit DMA Buffer",
                                    "Can't allocate 16 Bit DMA Buffer"};

uint16_t dma_mask_port, dma_flipflop_port, dma_mode_port;
uint16_t dma_addr_port, dma_count_port, dma_page_port;
uint8_t dma_mask_on, dma_mask_off, dma_mode;
uint8_t irq_vector;
uint16_t pic_mask_port;
uint8_t pic_irq_bit;

interrupt_handler sb_saved_vector;
uint8_t sb_hooked_vector;
uint16_t sb_hooked_mask_port;
uint8_t sb_hooked_irq_bit;
int16_t sb_line_was_masked;

uint8_t sb_dma8_page;
uint16_t sb_dma8_offset;
uint8_t sb_dma16_page;
uint16_t sb_dma16_offset;

int16_t dsp_timed_out;

// Assigns variables only: no port is written, no vector is restored, and the buffer pointers are
// dropped without dos_free.
void sb_reset_state()
{
    sb_base = 0;
    sb_irq = sb_dma8 = sb_dma16 = 0;
    dsp_major = dsp_minor = 0;
    sb_dsp4 = sb_status = sb_auto_init = sb_sixteen_bit = 0;
    sb_allow_16bit = 1;
    sb_recording = sb_probing = 0;
    sb_rate = 22050;
    sb_stereo = sb_running = sb_hooked = 0;
    sb_irq_count = 0;
    sb_toggle = 0;
    sb_read_pos = 0;
    // Cleared along with the pointers, since a 1 here makes sb_alloc_buffers return early and
    // leave them null.
    sb_buffers_ready = 0;
    sb_work8[0] = sb_work8[1] = nullptr;
    sb_work16[0] = sb_work16[1] = nullptr;
    sb_dma8_buf = nullptr;
    sb_dma16_buf = nullptr;
    dma_mask_port = dma_flipflop_port = dma_mode_port = 0;
    dma_addr_port = dma_count_port = dma_page_port = 0;
    dma_mask_on = dma_mask_off = dma_mode = 0;
    irq_vector = 0;
    pic_mask_port = 0;
    pic_irq_bit = 0;
    sb_saved_vector = nullptr;
    sb_hooked_vector = 0;
    sb_hooked_mask_port = 0;
    sb_hooked_irq_bit = 0;
    sb_line_was_masked = 0;
    sb_dma8_page = sb_dma16_page = 0;
    sb_dma8_offset = sb_dma16_offset = 0;
    dsp_timed_out = 0;
}
