// Once a frame: whether and where the scene changes, which effects run, and
// what the key that is waiting does. Every random number is drawn only when
// the test before it has passed, so the order of the draws is fixed.
#include "core/scheduler.h"

#include "analysis/spectrum.h"
#include "core/entry.h"
#include "core/state.h"
#include "gfx/PCXDRV.h"
#include "gfx/draw.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/scenes.h"

static const int32_t picture_buffer_bytes = 64000;

static int16_t toggled(int16_t flag) { return flag == 0 ? 1 : 0; }

static void new_scope_offsets()
{
    scope_offset_0 = (int16_t)(100 - random_below(101));
    scope_offset_1 = (int16_t)(100 - random_below(100));
}

// A flash text at a random place; the empty slot draws nothing.
static void random_text()
{
    int16_t colour = random_below(256);
    int16_t y = random_below(190);
    int16_t x = random_below(200);
    int16_t slot = random_below(5);
    draw_text(flash_texts[slot], x, y, colour);
}

// Bands 1 and 2 of both channels: all at least `level`, or any above it.
static bool low_bands_all_at_least(float level)
{
    return fft_data[0][1] >= level && fft_data[1][1] >= level && fft_data[0][2] >= level && fft_data[1][2] >= level;
}

static bool low_bands_any_above(float level)
{
    return fft_data[0][1] > level || fft_data[1][1] > level || fft_data[0][2] > level || fft_data[1][2] > level;
}

void schedule_loudness_check()
{
    if (loud_frames < 160) return;
    if (beat_pulse == 0 && random_below(5) == 2)
        beat_pulse = 1;
    else
        beat_pulse = 0;
    reseed_from_clock();
    loud_frames = 0;
}

void schedule_scene_change()
{
    int16_t m = (int16_t)(56 + random_below(32));
    if (loud_frames % m != 0) return;
    if (random_below(4) != 2) return;
    if (auto_scenes != 1) return;
    if (random_below(20) == 10) reseed_from_clock();

    // A pick of 6 goes back, 1 in 4, to the scene before with a beat flash
    // pending; the entry actions then run for that scene again.
    int16_t previous = scene;
    scene = random_below(15);
    if (scene == 6 && random_below(4) == 2) {
        scene = previous;
        beat_wait = 1;
    }

    if (scene == 5 || scene == 7 || scene == 10 || scene == 11) fill_screen(1);
    if (scene == 7) comet_colour = (uint8_t)random_below(256);
    if (scene == 7 || scene == 8) random_text();
    if (scene == 11) peak_hold_on = (uint8_t)random_below(2);
    if (scene == 10) {
        waterfall_lines = (uint8_t)random_below(2);
        waterfall_from_spectrum = (uint8_t)random_below(2);
    }
    if (scene == 0 || scene == 1) new_scope_offsets();
    if (scene == 14) cube_colour = (uint16_t)(random_below(254) + 2);
}

void schedule_periodic_spectrum()
{
    if (frame_counter % 16 != 0 || spectrum_bars_on != 0) return;
    if (scene == 8 || scene == 11 || scene == 13 || scene == 14) return;
    compute_spectra(array[0], array[1]);
}

void schedule_flag_toggles()
{
    if (loud_frames % (40 + random_below(40)) == 0) climbing_peaks_on = toggled(climbing_peaks_on);
    if (loud_frames % (40 + random_below(40)) == 0) scope_trails_on = toggled(scope_trails_on);
    int16_t d = (int16_t)(40 + random_below(40));
    if (loud_frames % d == 0 && scene != 12) blur_on = toggled(blur_on);
}

void schedule_palette_change()
{
    if (random_below(70) == 30 && low_bands_any_above(85.0f) && palette_frozen != 1) random_palette();
}

void schedule_scope_offsets()
{
    if (loud_frames % (100 + random_below(50)) == 0) new_scope_offsets();
}

void schedule_decisions()
{
    schedule_loudness_check();
    schedule_scene_change();
    schedule_periodic_spectrum();
    schedule_flag_toggles();
    schedule_palette_change();
    schedule_scope_offsets();
}

void scene_beat_wait()
{
    beat_wait = 1;
    compute_spectra(array[0], array[1]);
    if (!low_bands_all_at_least(90.0f)) return;
    beat_flash();
    beat_wait = 0;
    scene = random_below(15);
    if (scene == 10) fill_screen(1);
}

static void blur_random_rectangle()
{
    int16_t x = random_below(320);
    int16_t y = random_below(200);
    int16_t h = (int16_t)(20 + random_below(20));
    int16_t w = (int16_t)(32 + random_below(32));
    blur_region(x, y, (int16_t)(x + w), (int16_t)(y + h));
}

// Every scene but 6. The dot scope and the bars of scenes 1 and 2 are drawn
// by the frame loop from their flags; every other scene switches both off.
static void run_scene(int16_t s)
{
    dot_scope_on = s == 1 ? 1 : 0;
    spectrum_bars_on = s == 2 ? 1 : 0;
    switch (s) {
    case 0: scene_line_scope(); break;
    case 3:
        scene_scrolling_trace();
        if (blur_on != 0) blur_random_rectangle();
        break;
    case 4:
        scene_row_shift();
        if (blur_on != 0) blur_region(150, 0, 170, 199);
        break;
    case 5: scene_circles(); break;
    case 7: scene_comets(); break;
    case 8: scene_spectrum_fan(); break;
    case 9: scene_radial_lines(); break;
    case 10: scene_waterfall(); break;
    case 11: scene_peak_matrix(); break;
    case 12: scene_spectrogram(blur_on); break;
    case 13: scene_level_meters(); break;
    case 14: scene_cube(); break;
    default: break;
    }
}

void scene_dispatch()
{
    // Tested in scene order, each test on the current value: a beat flash
    // that picks scene 7..14 has that scene drawn in the same frame.
    for (int16_t s = 0; s < 15; s++) {
        if (s == 6) {
            if (scene == 6 || beat_wait == 1) scene_beat_wait();
        } else if (scene == s) {
            run_scene(s);
        }
    }
}

void draw_overlays()
{
    if (auto_scenes != 1) draw_rect(0, 0, 5, 5, 0);
    if (palette_frozen != 1 && pulse_enabled == 1) pulse_palette();
    bool no_dots = (scene == 3 && blur_on != 0) || scene == 7 || scene == 10 || scene == 11 || scene == 12;
    if (!no_dots) overlay_noise_dots();
}

// The picture at (x, y) as its header gives its size. The header comes from
// the file, so only the rows that pcximage really holds are drawn.
static void draw_picture(int16_t x, int16_t y)
{
    int32_t width = (int32_t)pcx_header.xmax + 1, height = (int32_t)pcx_header.ymax + 1;
    if (width > 32767 || height > 32767) return;
    if (width * height > picture_buffer_bytes) height = picture_buffer_bytes / width;
    draw_image(x, y, (int16_t)width, (int16_t)height, pcximage);
}

static uint16_t read_key_code()
{
    int c = dos_getch();
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 0) return (uint16_t)(dos_getch() << 8);
    return (uint16_t)c;
}

bool handle_keyboard()
{
    if (!dos_kbhit()) return false;
    uint16_t code = read_key_code();
    switch (code) {
    case 0x20: scene = random_below(15); break;
    case 0x1B: return true;
    case 'D': {
        int16_t y = random_below(150);
        int16_t x = random_below(200);
        draw_picture(x, y);
        break;
    }
    case 'P': palette_frozen = (uint8_t)toggled(palette_frozen); break;
    case 'B': beat_pulse = toggled(beat_pulse); break;
    case 'C':
        auto_scenes = (uint8_t)toggled(auto_scenes);
        if (auto_scenes == 1) draw_rect(0, 0, 5, 5, 1);
        break;
    case 'A': pair_average = toggled(pair_average); break;
    case 0x3B00: scene = 1; break;
    case 0x3C00: scene = 2; break;
    case 0x3D00: scene = 3; break;
    case 0x3E00: scene = 4; break;
    case 0x3F00: scene = 5; break;
    case 0x4000: scene = 0; break;
    case 0x4100: scene = 7; break;
    case 0x4200: scene = 8; break;
    case 0x4300: scene = 9; break;
    case 0x4400:
        scene = 10;
        waterfall_from_spectrum = (uint8_t)random_below(2);
        fill_screen(1);
        break;
    case 0x8500:
        scene = 11;
        peak_hold_on = (uint8_t)random_below(2);
        fill_screen(1);
        break;
    case 0x8600: scene = 12; break;
    case 0x6800: scene = 13; break;
    case 0x6900: scene = 14; break;
    default: break;  // any other key is read and ignored
    }
    return false;
}
