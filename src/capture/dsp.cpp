// Byte transfer to and from the DSP, its reset handshake, the version, and
// the search for the card's base port.
#include "capture/SBDRV.h"

uint8_t dsp_read()
{
    for (uint32_t poll = 0; poll < dsp_wait_polls; poll++)
        if (port_in((uint16_t)(sb_base + 0xE)) & 0x80) return port_in((uint16_t)(sb_base + 0xA));
    dsp_timed_out = 1;
    return 0xFF;
}

void dsp_write(uint8_t value)
{
    for (uint32_t poll = 0; poll < dsp_wait_polls; poll++) {
        if (!(port_in((uint16_t)(sb_base + 0xC)) & 0x80)) {
            port_out((uint16_t)(sb_base + 0xC), value);
            return;
        }
    }
    dsp_timed_out = 1;
}

int16_t dsp_reset(uint16_t base)
{
    sb_base = base;
    port_out((uint16_t)(sb_base + 0x6), 1);
    [[maybe_unused]] static volatile int pulse;  // keeps the loop in the code
    for (int pass = 0; pass < 101; pass++) pulse = pass;
    port_out((uint16_t)(sb_base + 0x6), 0);
    dsp_timed_out = 0;
    for (int read = 0; read < 101; read++) {
        uint8_t value = dsp_read();
        if (dsp_timed_out) break;  // nothing will come: no need to ask again
        if (value == 0xAA) {
            sb_status = 0;
            return 1;
        }
    }
    sb_status = 1;
    return 0;
}

void dsp_get_version()
{
    dsp_write(0xE1);
    dsp_major = dsp_read();
    dsp_minor = dsp_read();
    sb_dsp4 = dsp_major > 3 ? 1 : 0;
}

int16_t sb_scan_base()
{
    sb_status = 0;
    for (int i = 0; i < 8; i++)
        if (dsp_reset((uint16_t)(0x210 + 16 * i))) return 1;
    sb_status = 1;
    return 0;
}
