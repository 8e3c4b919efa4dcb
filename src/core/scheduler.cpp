// Once a frame: whether and where the scene changes, which effects run, and
// what the key that is waiting does. Every random number is drawn only when
// the test before it has passed, so the order of the draws is fixed.
#include "core/scheduler.h"

#include "analysis/spectrum.h"
#include "core/entry.h"
#include "state/key_codes.h"
#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/scene_table.h"
#include "scenes/scenes.h"

static int16_t toggled(int16_t flag) { return flag == 0 ? 1 : 0; }

// Any other number (a test may set one) is a scene of no flags.
static bool scene_has(int16_t s, uint16_t flag)
{
    return s >= 0 && s < scene_count && (scene_table[s].flags & flag) != 0;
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

// Must run before the other decisions: it keeps loud_frames below 160 for them. Resetting it to 0
// also makes their modulo tests pass, since 0 is a multiple of every divisor.
void schedule_loudness_check()
{
    if (loud_frames < 160) return;
    // A pulse that is on goes off without a draw; one that is off comes on 1 time in 5.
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
    scene = random_below(scene_count);
    if (scene_has(scene, SCENE_WAITS_FOR_BEAT) && random_below(4) == 2) {
        scene = previous;
        beat_wait = 1;
    }
    if (scene_table[scene].on_pick) scene_table[scene].on_pick();
}

void schedule_periodic_spectrum()
{
    if (frame_counter % 16 != 0 || spectrum_bars_on != 0) return;
    if (scene_has(scene, SCENE_OWN_SPECTRA)) return;
    compute_spectra(array[0], array[1]);
}

void schedule_flag_toggles()
{
    if (loud_frames % (40 + random_below(40)) == 0) climbing_peaks_on = toggled(climbing_peaks_on);
    if (loud_frames % (40 + random_below(40)) == 0) scope_trails_on = toggled(scope_trails_on);
    int16_t d = (int16_t)(40 + random_below(40));
    if (loud_frames % d == 0 && !scene_has(scene, SCENE_KEEPS_BLUR)) blur_on = toggled(blur_on);
}

void schedule_palette_change()
{
    // The draw stands first in the condition, so one number is used per frame whatever the levels
    // or the freeze say.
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
    scene = random_below(scene_count);
    if (scene_has(scene, SCENE_CLEARS_AFTER_FLASH)) fill_screen(1);
}

// Every scene but the beat wait. The dot scope and the bars are drawn by the
// frame loop from their flags; every other scene switches both off.
static void run_scene(int16_t s)
{
    dot_scope_on = scene_has(s, SCENE_LOOP_DOT_SCOPE) ? 1 : 0;
    spectrum_bars_on = scene_has(s, SCENE_LOOP_BARS) ? 1 : 0;
    if (scene_table[s].run) scene_table[s].run();
}

void scene_dispatch()
{
    // Tested in scene order, each test on the current value: a beat flash
    // that picks a later scene has that scene drawn in the same frame.
    for (int16_t s = 0; s < scene_count; s++) {
        if (scene_has(s, SCENE_WAITS_FOR_BEAT)) {
            if (scene == s || beat_wait == 1) scene_beat_wait();
        } else if (scene == s) {
            run_scene(s);
        }
    }
}

void draw_overlays()
{
    if (auto_scenes != 1) draw_rect(0, 0, 5, 5, 0);
    if (palette_frozen != 1 && pulse_enabled == 1) pulse_palette();
    bool no_dots = scene_has(scene, SCENE_NO_NOISE_DOTS) || (scene_has(scene, SCENE_NO_DOTS_BLURRED) && blur_on != 0);
    if (!no_dots) overlay_noise_dots();
}

static uint16_t read_key_code()
{
    int c = dos_getch();
    // Folding to capitals lets one case label serve both forms of a letter.
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    // Extended keys arrive as 0 followed by a second code. That code must be read now, or the next
    // frame would take it for an ordinary key. Moved to the high byte, 0x3B becomes 0x3B00 and
    // cannot clash with a plain character.
    if (c == 0) return (uint16_t)(dos_getch() << 8);
    return (uint16_t)c;
}

// The scene a key picks, or -1.
static int16_t scene_of_key(uint16_t code)
{
    for (int16_t s = 0; s < scene_count; s++)
        if (scene_table[s].key == code) return s;
    return -1;
}

bool handle_keyboard()
{
    if (!dos_kbhit()) return false;
    uint16_t code = read_key_code();
    switch (code) {
    case KEY_SPACE: scene = random_below(scene_count); break;
    case KEY_ESCAPE: return true;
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
    default:
        // A scene's key; any other key is read and ignored.
        if (int16_t s = scene_of_key(code); s >= 0) {
            scene = s;
            if (scene_table[s].on_key) scene_table[s].on_key();
        }
        break;
    }
    return false;
}
