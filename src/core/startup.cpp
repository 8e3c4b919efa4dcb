/*
 * Loads what the program needs before its first frame, then shows the title. init_main reads the
 * picture and then the font, each from the offset that include_list gives, and sets up the sound
 * card unless random_mode is on. A failed load ends the process with its own exit code after a key
 * read. intro draws through video_window, so it needs the 320-column graphics screen, while
 * init_main reports on the console.
 */
#include "core/startup.h"

#include <cstdio>
#include <cstdlib>

#include "capture/SBDRV.h"
#include "core/entry.h"
#include "core/include_list.h"
#include "state/state.h"
#include "gfx/PCXDRV.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "platform/pc.h"

namespace {

// The fatal errors wait for one key read; the console must show the message
// before that, and before the process ends.
[[noreturn]] void fail_after_key(int code)
{
    fflush(stdout);
    dos_getch();
    std::exit(code);
}

// A failed search is not fatal: the default settings are filled in and sbinit tries them. Only a
// nonzero sb_status after sbinit ends the process, with that status as exit code.
void set_up_card()
{
    int16_t found = find_sb();
    printf("find_sb returned: %d\n", found);
    if (found != 1) {
        printf("ZELM Error in Module SBDRV in function find_sb()[%d]:\n %s\n", sb_status, sb_messages[sb_status]);
        printf(
            "ZELM: Trying Default-Values (IRQ=5, DMA8=1, DMA16=5, Base=220h)\nPlease press any key to continue...\n");
        fflush(stdout);
        dos_getch();
        sb_base = 0x220;
        sb_irq = 5;
        sb_dma8 = 1;
        sb_dma16 = 5;
    }
    sb_rate = 44100;
    sbinit(0);  // recording on the 8-bit channel, even where a 16-bit one exists
    sb_stereo = 1;
    int16_t s = sb_status;
    printf("sbinit returned %d\n", s);
    printf("Found: SB on IRQ %d, DMA %d and Base %Xh\n", sb_irq, sb_dma8, sb_base);
    printf("DSP V%d.%02d\n", dsp_major, dsp_minor);
    if (s != 0) {
        printf("ZELM Error in Module SBDRV[%d]: %s\n", sb_status, sb_messages[sb_status]);
        fflush(stdout);
        std::exit(s);
    }
}

}  // namespace

void init_main()
{
    uint8_t* loaded = loadPCX(picture_path, pcximage, picture_palette, include_list.picture_entry.offset);
    printf("loadPCX returned %d\n", pcx_status);
    // Null means the file did not open or is not 8 bits per pixel; pcx_status, printed above,
    // tells which.
    if (!loaded) {
        printf("ZELM Error in Module PCXDRV function loadPCX[1]: Can't load %s\n", picture_path);
        printf("Press any key to exit...\n");
        fail_after_key(202);
    }
    printf("Picture: %dx%d\n", pcx_header.xmax, pcx_header.ymax);

    int16_t r = loadfont(font_path, include_list.font_entry.offset);
    printf("loadfont returned %d\n", r);
    if (r == 1) {
        printf("ZELM Error in function init_main()[1]: Can't open %s\nPress any key to exit...", font_path);
        fail_after_key(200);
    }
    // A font cut off before its last record also gives 2.
    if (r == 2) {
        printf("ZELM Error in function init_main()[2]: %s is no FONT File or is corrupt !\nPress any key to exit...",
               font_path);
        fail_after_key(201);
    }

    if (random_mode) printf("  RANDOM MODE....\n");
    else set_up_card();

    printf("DEBUG: Free memory %u\n", (unsigned)dos_free_memory());
    printf("Press any key to continue with share_rec()...\n");
    fflush(stdout);
    wait_key(1000);
}

void intro()
{
    text_background = 1;
    // draw_glyph sets one pixel per font dot, so scale 2 leaves gaps between the dots, which the
    // blur below smears.
    text_scale_x = text_scale_y = 2;
    draw_text_centered("  Vextral", 80, 64);
    char version[32];
    snprintf(version, sizeof version, "  V%d.%02d.%02d%02d%04d", version_numbers[0], version_numbers[1],
             version_numbers[2], version_numbers[3], version_numbers[4]);
    draw_text_centered(version, 100, 128);
    text_scale_x = text_scale_y = 1;
    draw_text_centered(flash_texts[0], 170, 196);
    wait_key(2000);
    // Only the inside of the box changes: rows 71 to 129, columns 1 to 318.
    blur_region(0, 70, 319, 130);
    wait_key(2000);

    // Smear the band away to the left, two columns a pass; the last two
    // columns keep their colours and so stream in from the right.
    uint8_t* screen = video_window();
    for (int pass = 0; pass < 160; pass++)
        for (int y = 70; y < 130; y++) {
            uint8_t* row = screen + y * 320;
            // Ascending x matters: each pixel is read before it is overwritten.
            for (int x = 0; x < 318; x++) row[x] = row[x + 2];
        }
}
