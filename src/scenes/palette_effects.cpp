// The palette effects and the beat flash. saved_palette always equals the
// DAC after random_palette and pulse_palette: the flash restores from it
// without reading the DAC back.
#include "scenes/scenes.h"

#include "state/state.h"
#include "gfx/PCXDRV.h"
#include "gfx/draw.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/truncate.h"

void random_palette()
{
    int16_t kind = random_below(4);
    if (kind == 0) {
        load_cosine_palette();
    } else if (kind == 1) {
        for (int i = 0; i < 256; i++)
            set_palette_entry((uint8_t)i, (uint8_t)(i / 4), (uint8_t)(i / 4), (uint8_t)(i / 4));
    } else {
        uint8_t b = (uint8_t)random_below(64);
        for (int i = 0; i < 256; i++) {
            uint8_t up = (uint8_t)(i / 4), down = (uint8_t)(63 - i / 4);
            if (kind == 2) set_palette_entry((uint8_t)i, up, down, b);
            else set_palette_entry((uint8_t)i, b, down, up);
        }
    }
    read_palette(saved_palette);
}

// A loud band tints one component: 0..16 at random plus how far the band lies above 85.
static uint8_t tint(float band) { return trunc_u8(random_below(17) + (band - 85.0)); }

void pulse_palette()
{
    uint8_t* colour1 = saved_palette + 3;
    colour1[0] = colour1[1] = colour1[2] = 0;
    if (beat_pulse) {
        const float* f = fft_data[0];
        if (f[2] >= 95.0f) colour1[0] = tint(f[2]);
        if (f[4] >= 95.0f) colour1[1] = tint(f[4]);
        if (f[3] >= 85.0f) colour1[2] = tint(f[3]);
    }
    wait_retrace();
    set_palette_entry(1, colour1[0], colour1[1], colour1[2]);
}

// The picture is at most one screen of bytes; a header that claims more is
// cut to the rows that pcximage holds.
void draw_random_flash_text()
{
    int16_t colour = random_below(256);
    int16_t y = random_below(190);
    int16_t x = random_below(200);
    int16_t slot = random_below(5);
    draw_text(flash_texts[slot], x, y, colour);
}

// The header comes from the file: its rows are cut to what the buffer holds,
// and a width no int16_t holds draws nothing.
void draw_picture(int16_t x, int16_t y)
{
    int32_t w = (int32_t)pcx_header.xmax + 1, h = (int32_t)pcx_header.ymax + 1;
    if ((int64_t)w * h > 64000) h = 64000 / w;  // 65536 x 65536 passes 32 bits
    if (w > 32767) return;
    draw_image(x, y, (int16_t)w, (int16_t)h, pcximage);
}

void beat_flash()
{
    for (int i = 0; i < 256; i++) set_palette_entry((uint8_t)i, 63, 63, 63);
    dos_delay(100);

    // The whole-screen blur is slow: nobody sees it in progress.
    set_screen_enabled(false);
    write_palette(saved_palette);
    blur_region(0, 0, 319, 199);

    draw_random_flash_text();
    int16_t y = random_below(150);
    int16_t x = random_below(300);
    draw_picture(x, y);

    set_screen_enabled(true);
}
