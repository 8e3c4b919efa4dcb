/*
 * Takes the program from its command line through setup and the intro into the frame loop, and
 * back to text mode at the end. Each pass fills `array` with fresh bytes, draws the enabled scenes
 * and overlays from the shared flags, and then looks at the keyboard. `random_mode` picks random
 * numbers or the capture driver as the source, so it also decides whether a transfer is started
 * and later stopped.
 */
#include "core/entry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/SBDRV.h"
#include "core/include_list.h"
#include "core/scheduler.h"
#include "core/startup.h"
#include "state/state.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/scenes.h"

int16_t frame_counter = 0;

const int version_numbers[5] = {1, 42, 23, 11, 1998};

int zelm_main(int argc, char** argv)
{
    // Upper-cases the arguments in place, so "mute" matches too; argv[0] is left out because it is
    // used as a path below.
    for (int i = 1; i < argc; i++) {
        for (char* c = argv[i]; *c; c++) *c = (char)std::toupper((unsigned char)*c);
        if (std::strcmp(argv[i], "MUTE") == 0) random_mode = 1;
    }

    install_include_list(argv[0]);

    // Once installed, the font and picture lie behind the program in its own file, so both paths
    // are heap copies of its name.
    std::free(font_path);
    std::free(picture_path);
    font_path = strdup(argv[0]);
    picture_path = strdup(argv[0]);

    printf("List of added files:\n");
    printf("  %s at %lu, length %lu.\n", include_list.font_entry.name, (unsigned long)include_list.font_entry.offset,
           (unsigned long)include_list.font_entry.length);
    printf("  %s at %lu, length %lu.\n", include_list.picture_entry.name,
           (unsigned long)include_list.picture_entry.offset, (unsigned long)include_list.picture_entry.length);
    printf("DEBUG: Free memory %u\n", (unsigned)dos_free_memory());

    alloc_buffers();

    init_main();
    fflush(stdout);

    set_graphics_mode();
    fill_screen(1);
    set_border(1);
    load_cosine_palette();
    set_palette_entry(1, 0, 0, 21);
    read_palette(saved_palette);

    cube_angle_x = random_below(360);
    cube_angle_y = random_below(360);
    cube_angle_z = random_below(360);

    intro();

    reseed_from_clock();

    if (random_mode != 1) sb_start_transfer();

    run_frame_loop();
    shutdown_sequence();
    return 0;
}

void acquire_samples()
{
    int n = pair_average == 1 ? 2049 : 1025;
    for (int i = 0; i < n; i++) {
        if (random_mode) {
            uint8_t v = (uint8_t)random_below(256);
            array[i % 2][i / 2] = v;
        } else {
            // Parity is taken before the read advances the position. 2049 reads from 0 leave it at
            // 1, so the next call starts with channel 1.
            int c = sb_read_pos % 2;
            uint8_t v = (uint8_t)(sb_read_sample() & 0xFF);
            array[c][i / 2] = v;
        }
    }
}

uint16_t wait_key(int16_t milliseconds)
{
    // Rounds down: 25 gives two polls, and below 10 the keyboard is not looked at.
    int steps = milliseconds / 10;
    for (int step = 0; step < steps; step++) {
        if (dos_kbhit()) {
            int code = dos_getch();
            // An extended key arrives as 0 and then its code, returned in the high byte: 0x48
            // becomes 0x4800.
            if (code == 0) return (uint16_t)(dos_getch() << 8);
            return (uint16_t)code;
        }
        dos_delay(10);
    }
    return 0;
}

bool frame_pass()
{
    acquire_samples();
    if (dot_scope_on) scene_dot_scope();
    if (spectrum_bars_on) scene_spectrum_bars();
    if (climbing_peaks_on && spectrum_bars_on) overlay_climbing_peaks();
    if (scope_trails_on && dot_scope_on) overlay_scope_trails();

    schedule_decisions();
    scene_dispatch();
    draw_overlays();

    if (handle_keyboard()) return false;

    if (frame_counter >= 128) {
        reseed_from_clock();
        frame_counter = 0;
    }
    frame_counter++;
    return true;
}

void run_frame_loop()
{
    frame_counter = 0;
    platform_loop_start();
    while (frame_pass()) platform_frame_end();
}

void shutdown_sequence()
{
    set_text_mode();
    free_buffers();
    if (random_mode != 1) {
        sb_stop_transfer();
        sb_unhook_irq();
    }
    printf("%s", closing_credit_line);
    printf("VEXTRAL, ZELM V%d.%02d.%02d%02d%04d\n\n", version_numbers[0], version_numbers[1], version_numbers[2],
           version_numbers[3], version_numbers[4]);
    fflush(stdout);
}
