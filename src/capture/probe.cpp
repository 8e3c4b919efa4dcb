// Finding the card's interrupt line and DMA channels by test transfers, and
// setting the driver up for one combination.
#include "capture/SBDRV.h"

namespace {

const int16_t irq_candidates[] = {2, 3, 5, 7, 10, 11};
const int16_t dma8_candidates[] = {3, 1, 0};
const int16_t dma16_candidates[] = {7, 6, 5, 3, 1, 0};

void set_interrupt_fields(int16_t irq)
{
    if (irq < 8) {
        irq_vector = (uint8_t)(8 + irq);
        pic_mask_port = 0x21;
    } else {
        irq_vector = (uint8_t)(0x68 + irq);
        pic_mask_port = 0xA1;
    }
    pic_irq_bit = (uint8_t)(1 << (irq % 8));
}

void set_channel_registers(int16_t c, int16_t sixteen)
{
    if (sixteen) {
        dma_mask_port = 0xD4;
        dma_flipflop_port = 0xD8;
        dma_mode_port = 0xD6;
        dma_addr_port = (uint16_t)(0xC0 + 4 * (c - 4));
        dma_count_port = (uint16_t)(0xC2 + 4 * (c - 4));
        if (c == 5) dma_page_port = 0x8B;
        else if (c == 6) dma_page_port = 0x89;
        else if (c == 7) dma_page_port = 0x8A;
        dma_mask_on = (uint8_t)c;
        dma_mask_off = (uint8_t)(c - 4);
    } else {
        static const uint16_t pages[4] = {0x87, 0x83, 0x81, 0x82};
        dma_mask_port = 0x0A;
        dma_flipflop_port = 0x0C;
        dma_mode_port = 0x0B;
        dma_addr_port = (uint16_t)(2 * c);
        dma_count_port = (uint16_t)(2 * c + 1);
        if (c >= 0 && c <= 3) dma_page_port = pages[c];
        dma_mask_on = (uint8_t)(c + 4);
        dma_mask_off = (uint8_t)c;
    }
}

// One test transfer on the configured candidate: two interrupts in 150 ms
// make it the card's.
int16_t test_transfer()
{
    sb_start_transfer();
    dos_delay(150);
    sb_stop_transfer();
    sb_unhook_irq();
    return sb_irq_count > 1 ? 1 : 0;
}

int16_t probe_failed(int16_t status)
{
    sb_status = status;
    sb_probing = 0;
    return 0;
}

// The IRQ lines, and within each the 8-bit channels, until a pair works:
// 1 found, 0 none did, -1 a configuration failed.
int16_t find_irq_and_dma8()
{
    for (int16_t irq : irq_candidates) {
        for (int16_t dma8 : dma8_candidates) {
            if (!sb_configure(sb_base, irq, dma8, 0)) return -1;
            if (test_transfer()) return 1;
        }
    }
    return 0;
}

}  // namespace

uint32_t sb_linear_address(const void* pointer) { return linear_address(pointer); }

// The channel in use is the one whose register set was just computed: its
// number within its controller is the unmask value.
void sb_set_direction(int16_t recording)
{
    sb_recording = recording != 0 ? 1 : 0;
    uint8_t channel = dma_mask_off & 3;
    uint8_t transfer = sb_recording ? 0x04 : 0x08;
    uint8_t auto_init = (sb_sixteen_bit || sb_auto_init) ? 0x10 : 0x00;
    dma_mode = (uint8_t)(0x40 | auto_init | transfer | channel);
}

int16_t sb_configure(uint16_t base, int16_t irq, int16_t dma8, int16_t dma16)
{
    sb_status = 0;
    sb_status = sb_alloc_buffers();
    if (sb_status != 0) return 0;
    if (!dsp_reset(base)) return 0;
    dsp_get_version();
    sb_auto_init = dsp_major > 2 ? 1 : 0;
    sb_sixteen_bit = (dsp_major >= 4 && sb_allow_16bit != 0) ? 1 : 0;
    set_interrupt_fields(irq);
    set_channel_registers(sb_sixteen_bit ? dma16 : dma8, sb_sixteen_bit);
    sb_set_direction(sb_recording);
    uint32_t l8 = sb_linear_address(sb_dma8_buf);
    sb_dma8_page = (uint8_t)(l8 >> 16);
    sb_dma8_offset = (uint16_t)(l8 & 0xFFFF);
    uint32_t l16 = sb_linear_address(sb_dma16_buf);
    sb_dma16_page = (uint8_t)(l16 >> 16);
    sb_dma16_offset = (uint16_t)((l16 >> 1) & 0xFFFF);
    sb_irq = irq;
    sb_dma8 = dma8;
    sb_dma16 = dma16;
    sb_irq_count = 0;
    sb_hook_irq();
    sb_status = 0;
    return 1;
}

int16_t find_sb()
{
    if (!sb_scan_base()) return 0;
    sb_unhook_irq();
    dsp_write(0xD3);
    sb_allow_16bit = 0;
    sb_recording = 0;
    sb_stereo = 0;
    sb_probing = 1;

    int16_t found = find_irq_and_dma8();
    if (found < 0) return probe_failed(2);
    if (found == 0) return probe_failed(3);
    if (!sb_dsp4) {
        sb_probing = 0;
        return 1;
    }
    sb_allow_16bit = 1;
    for (int16_t dma16 : dma16_candidates) {
        if (dma16 < 4) continue;  // the second controller has no such channel
        if (!sb_configure(sb_base, sb_irq, sb_dma8, dma16)) return probe_failed(2);
        if (test_transfer()) {
            sb_probing = 0;
            return 1;
        }
    }
    return probe_failed(4);
}

int16_t sbinit(int16_t allow16)
{
    sb_stop_transfer();
    sb_allow_16bit = allow16;
    sb_set_direction(1);
    sb_unhook_irq();
    return sb_configure(sb_base, sb_irq, sb_dma8, sb_dma16);
}
