// Once a frame: whether and where the scene changes, which effects run, and
// what the key that is waiting does. Every random number is drawn only when
// the test before it has passed, so the order of the draws is fixed.
#include "core/scheduler.h"

#include "analysis/spectrum.h"
#include "core/entry.h"
#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/scenes.h"

static int16_t toggled(int16_t flag) { return flag == 0 ? 1 : 0; }

static void new_scope_offsets()
{
    scope_offset_0 = (int16_t)(100 - random_below(101));
    scope_offset_1 = (int16_t)(100 - random_below(100));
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
    if (beat_pulse == 0 && random_below(5) == 2) beat_pulse = 1;
    else beat_pulse = 0;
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
    scene = random_below(SCENE_COUNT);
    if (scene == SCENE_BEAT_WAIT && random_below(4) == 2) {
        scene = previous;
        beat_wait = 1;
    }

    if (scene == SCENE_CIRCLES || scene == SCENE_COMETS || scene == SCENE_WATERFALL || scene == SCENE_PEAK_MATRIX)
        fill_screen(1);
    if (scene == SCENE_COMETS) comet_colour = (uint8_t)random_below(256);
    if (scene == SCENE_COMETS || scene == SCENE_FAN) draw_random_flash_text();
    if (scene == SCENE_PEAK_MATRIX) peak_hold_on = (uint8_t)random_below(2);
    if (scene == SCENE_WATERFALL) {
        waterfall_lines = (uint8_t)random_below(2);
        waterfall_from_spectrum = (uint8_t)random_below(2);
    }
    if (scene == SCENE_LINE_SCOPE || scene == SCENE_DOT_SCOPE) new_scope_offsets();
    if (scene == SCENE_CUBE) cube_colour = (uint16_t)(random_below(254) + 2);
}

void schedule_periodic_spectrum()
{
    if (frame_counter % 16 != 0 || spectrum_bars_on != 0) return;
    if (scene == SCENE_FAN || scene == SCENE_PEAK_MATRIX || scene == SCENE_LEVEL_METERS || scene == SCENE_CUBE) return;
    compute_spectra(array[0], array[1]);
}

void schedule_flag_toggles()
{
    if (loud_frames % (40 + random_below(40)) == 0) climbing_peaks_on = toggled(climbing_peaks_on);
    if (loud_frames % (40 + random_below(40)) == 0) scope_trails_on = toggled(scope_trails_on);
    int16_t d = (int16_t)(40 + random_below(40));
    if (loud_frames % d == 0 && scene != SCENE_SPECTROGRAM) blur_on = toggled(blur_on);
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
    scene = random_below(SCENE_COUNT);
    if (scene == SCENE_WATERFALL) fill_screen(1);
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
    dot_scope_on = s == SCENE_DOT_SCOPE ? 1 : 0;
    spectrum_bars_on = s == SCENE_BARS ? 1 : 0;
    switch (s) {
    case SCENE_LINE_SCOPE: scene_line_scope(); break;
    case SCENE_SCROLLING_TRACE:
        scene_scrolling_trace();
        if (blur_on != 0) blur_random_rectangle();
        break;
    case SCENE_ROW_SHIFT:
        scene_row_shift();
        if (blur_on != 0) blur_region(150, 0, 170, 199);
        break;
    case SCENE_CIRCLES: scene_circles(); break;
    case SCENE_COMETS: scene_comets(); break;
    case SCENE_FAN: scene_spectrum_fan(); break;
    case SCENE_RADIAL_LINES: scene_radial_lines(); break;
    case SCENE_WATERFALL: scene_waterfall(); break;
    case SCENE_PEAK_MATRIX: scene_peak_matrix(); break;
    case SCENE_SPECTROGRAM: scene_spectrogram(blur_on); break;
    case SCENE_LEVEL_METERS: scene_level_meters(); break;
    case SCENE_CUBE: scene_cube(); break;
    default: break;
    }
}

void scene_dispatch()
{
    // Tested in scene order, each test on the current value: a beat flash
    // that picks scene 7..14 has that scene drawn in the same frame.
    for (int16_t s = 0; s < SCENE_COUNT; s++) {
        if (s == SCENE_BEAT_WAIT) {
            if (scene == SCENE_BEAT_WAIT || beat_wait == 1) scene_beat_wait();
        } else if (scene == s) {
            run_scene(s);
        }
    }
}

void draw_overlays()
{
    if (auto_scenes != 1) draw_rect(0, 0, 5, 5, 0);
    if (palette_frozen != 1 && pulse_enabled == 1) pulse_palette();
    bool no_dots = (scene == SCENE_SCROLLING_TRACE && blur_on != 0) || scene == SCENE_COMETS ||
                   scene == SCENE_WATERFALL || scene == SCENE_PEAK_MATRIX || scene == SCENE_SPECTROGRAM;
    if (!no_dots) overlay_noise_dots();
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
    case 0x20: scene = random_below(SCENE_COUNT); break;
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
    case 0x3B00: scene = SCENE_DOT_SCOPE; break;
    case 0x3C00: scene = SCENE_BARS; break;
    case 0x3D00: scene = SCENE_SCROLLING_TRACE; break;
    case 0x3E00: scene = SCENE_ROW_SHIFT; break;
    case 0x3F00: scene = SCENE_CIRCLES; break;
    case 0x4000: scene = SCENE_LINE_SCOPE; break;
    case 0x4100: scene = SCENE_COMETS; break;
    case 0x4200: scene = SCENE_FAN; break;
    case 0x4300: scene = SCENE_RADIAL_LINES; break;
    case 0x4400:
        scene = SCENE_WATERFALL;
        waterfall_from_spectrum = (uint8_t)random_below(2);
        fill_screen(1);
        break;
    case 0x8500:
        scene = SCENE_PEAK_MATRIX;
        peak_hold_on = (uint8_t)random_below(2);
        fill_screen(1);
        break;
    case 0x8600: scene = SCENE_SPECTROGRAM; break;
    case 0x6800: scene = SCENE_LEVEL_METERS; break;
    case 0x6900: scene = SCENE_CUBE; break;
    default: break;  // any other key is read and ignored
    }
    return false;
}
