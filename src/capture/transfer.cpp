// Starting and stopping a transfer, and the interrupt handler that keeps the
// two work buffers filled.
#include <cstring>

#include "capture/SBDRV.h"

namespace {

void dma_program(uint16_t offset, uint8_t page, uint16_t length)
{
    port_out(dma_mask_port, dma_mask_on);
    port_out(dma_flipflop_port, 0);
    port_out(dma_mode_port, dma_mode);
    port_out(dma_addr_port, (uint8_t)(offset & 0xFF));
    port_out(dma_addr_port, (uint8_t)(offset >> 8));
    port_out(dma_count_port, (uint8_t)((length - 1) & 0xFF));
    port_out(dma_count_port, (uint8_t)((length - 1) >> 8));
    port_out(dma_page_port, page);
    port_out(dma_mask_port, dma_mask_off);
}

void dsp_write_word_low_first(uint16_t value)
{
    dsp_write((uint8_t)(value & 0xFF));
    dsp_write((uint8_t)(value >> 8));
}

}  // namespace

uint8_t sb_time_constant(uint16_t rate)
{
    if (rate < 3906) return 0;  // the slowest the DSP knows (rate 0 included)
    return (uint8_t)(256u - 1000000u / rate);
}

// Interrupts stay off through the start and the stop so that a single-cycle
// restart in the handler cannot land inside one of these command sequences.
void sb_start_transfer()
{
    uint16_t length = sb_probing == 1 ? 512 : 2048;
    uint16_t len = (uint16_t)(length - 1);
    disable();
    if (sb_sixteen_bit == 1) dma_program(sb_dma16_offset, sb_dma16_page, length);
    else dma_program(sb_dma8_offset, sb_dma8_page, length);

    uint8_t mode = (uint8_t)(sb_stereo << 5);
    if (sb_sixteen_bit == 1 || (sb_auto_init == 1 && sb_dsp4 == 1)) {
        dsp_write(0x41);
        dsp_write((uint8_t)(sb_rate >> 8));
        dsp_write((uint8_t)(sb_rate & 0xFF));
        if (sb_sixteen_bit == 1) dsp_write(sb_recording ? 0xBC : 0xB6);
        else dsp_write(sb_recording ? 0xCC : 0xC6);
        dsp_write(mode);
        dsp_write_word_low_first(len);
    } else if (sb_auto_init == 1) {
        dsp_write(0xD1);
        dsp_write(0x40);
        dsp_write(sb_time_constant(sb_rate));
        dsp_write(0x48);
        dsp_write_word_low_first(len);
        dsp_write(sb_recording ? 0x2C : 0x1C);
    } else {
        dsp_write(0xD1);
        dsp_write(0x40);
        dsp_write(sb_time_constant(sb_rate));
        dsp_write(sb_recording ? 0x24 : 0x14);
        dsp_write_word_low_first(len);
    }
    sb_running = 1;
    enable();
}

void sb_stop_transfer()
{
    if (sb_running != 1) return;
    disable();
    if (sb_sixteen_bit == 1) {
        dsp_write(0xD5);
    } else {
        dsp_write(0xD0);
        dsp_write(0xD3);
    }
    port_out(dma_mask_port, dma_mask_on);
    port_out(dma_flipflop_port, 0);
    sb_running = 0;
    enable();
}

void sb_copy_block()
{
    int t = sb_toggle;
    if (sb_sixteen_bit == 1) {
        if (sb_recording) std::memcpy(sb_work16[t], sb_dma16_buf, 4096);
        else std::memcpy(sb_dma16_buf, sb_work16[t], 4096);
    } else {
        if (sb_recording) std::memcpy(sb_work8[t], sb_dma8_buf, 2048);
        else std::memcpy(sb_dma8_buf, sb_work8[t], 2048);
    }
}

void sb_restart_block()
{
    dma_program(sb_dma8_offset, sb_dma8_page, 2048);
    dsp_write(sb_recording ? 0x24 : 0x14);
    dsp_write(0xFF);
    dsp_write(0x07);
    sb_running = 1;
}

// Runs with interrupts disabled. A block that ends after the transfer was
// stopped is still taken in, but starts nothing new.
void sb_interrupt()
{
    sb_copy_block();
    sb_toggle = (int16_t)(1 - sb_toggle);
    if (sb_auto_init == 0 && sb_running == 1) sb_restart_block();
    sb_irq_count = (int16_t)(sb_irq_count + 1);
    port_in((uint16_t)(sb_base + (sb_sixteen_bit == 1 ? 0xF : 0xE)));
    port_out(0x20, 0x20);
    port_out(0xA0, 0x20);
}

void sb_hook_irq()
{
    if (sb_hooked == 1) return;
    disable();
    uint8_t mask = port_in(pic_mask_port);
    sb_line_was_masked = (mask & pic_irq_bit) ? 1 : 0;
    port_out(pic_mask_port, (uint8_t)(mask | pic_irq_bit));
    sb_hooked_vector = irq_vector;
    sb_hooked_mask_port = pic_mask_port;
    sb_hooked_irq_bit = pic_irq_bit;
    sb_saved_vector = dos_get_vector(irq_vector);
    dos_set_vector(irq_vector, sb_interrupt);
    port_out(pic_mask_port, (uint8_t)(port_in(pic_mask_port) & ~pic_irq_bit));
    enable();
    sb_hooked = 1;
}

// Uses the vector and line as hooked, even if a configuration changed them
// since.
void sb_unhook_irq()
{
    if (sb_hooked == 0) return;
    disable();
    port_out(sb_hooked_mask_port, (uint8_t)(port_in(sb_hooked_mask_port) | sb_hooked_irq_bit));
    dos_set_vector(sb_hooked_vector, sb_saved_vector);
    if (!sb_line_was_masked)
        port_out(sb_hooked_mask_port, (uint8_t)(port_in(sb_hooked_mask_port) & ~sb_hooked_irq_bit));
    enable();
    sb_hooked = 0;
}
