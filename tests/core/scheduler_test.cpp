// The scheduler's decisions A to F and the dispatch on a scripted random
// generator: which numbers are drawn, in which order, and what they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/scheduler.h"
#include "core/scripted_draws.h"
#include "state/state.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "scenes/tone_frames.h"
#include "support/fake_host.h"

namespace {

// Fixture that gives a test a known starting point: a flat signal, an all-zero spectrum, reset
// scope and spectrum settings, a screen of colour 0 and solid glyphs. A test then overwrites the
// globals it is about, feeds scripted numbers and compares globals, draw counts, screen or palette
// afterwards.
class Scheduler : public ::testing::Test {
protected:
    Scheduler()
    {
        alloc_buffers();
        for (int c = 0; c < 2; c++) {
            // Constant bytes make a flat signal, so a spectrum computed from untouched buffers has
            // no loud low bands. The dispatch test for scene 6 counts on this to stay in the beat
            // wait.
            std::memset(array[c], 128, 1025);
            std::memset(oszi_array[c], 128, 513);
            for (int i = 0; i < 512; i++) fft_data[c][i] = 0.0f;
        }
        reset_scope_state();
        reset_spectrum_state();
        // 5 is not a multiple of 16, so the periodic spectrum stays out of schedule_decisions()
        // unless a test picks another frame.
        frame_counter = 5;
        clear_screen(0);
        // Solid glyphs, so that every random text shows where it lands.
        std::memcpy(saved_glyphs, glyph_table, sizeof saved_glyphs);
        // Glyphs and font size are globals that outlive the fixture, so the destructor has to put
        // both back or later tests would draw with solid blocks.
        saved_size[0] = font_width;
        saved_size[1] = font_height;
        for (auto& glyph : glyph_table)
            for (auto& row : glyph)
                for (auto& dot : row) dot = 1;
        font_width = 5;
        font_height = 7;
    }
    ~Scheduler() override
    {
        std::memcpy(glyph_table, saved_glyphs, sizeof saved_glyphs);
        font_width = saved_size[0];
        font_height = saved_size[1];
        free_buffers();
    }

    // Reads the palette as 768 bytes, three for each of 256 colours, so colour n starts at index 3
    // * n and colour 1 takes up indices 3 to 5.
    static std::vector<uint8_t> dac()
    {
        std::vector<uint8_t> p(768);
        read_palette(p.data());
        return p;
    }

    // The dimensions must match glyph_table, because both copies use the size of this array as
    // their length.
    int16_t saved_glyphs[256][7][5];
    int16_t saved_size[2];
    MachineFixture f;
};

// --- A: the loudness check ---------------------------------------------------

TEST_F(Scheduler, LoudnessCheckDrawsOnlyWhenThePulseIsOffAndAlwaysReseeds)
{
    // clang-format off
    struct Case {
        // 160 is the lowest count here that triggers the reset, and 159 leaves everything as it
        // was. With the pulse off, a 2 out of 5 switches it on; with the pulse on, it goes off
        // without a draw.
        int16_t loud, pulse_before;
        std::vector<Draw> draws;
        int16_t pulse_after, loud_after;
        bool reseeded;
    } cases[] = {
        {160, 0, {{5, 2}}, 1, 0, true},
        {160, 0, {{5, 3}}, 0, 0, true},
        {171, 0, {{5, 2}}, 1, 0, true},
        {160, 1, {}, 0, 0, true},  // no number when the pulse was on
        {159, 0, {}, 0, 159, false},
        {159, 1, {}, 1, 159, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("loud_frames " + std::to_string(c.loud) + ", beat_pulse " + std::to_string(c.pulse_before));
        reset_state();
        loud_frames = c.loud;
        beat_pulse = c.pulse_before;
        // {5, 2} is fed to the generator as 13108, since 13108 * 5 / 32768 rounds down to 2. The
        // script does not check which n the code asks for; a different n would turn the same value
        // into a different result.
        ScriptedDraws script(c.draws);
        schedule_loudness_check();
        EXPECT_EQ(script.used(), script.size());
        EXPECT_EQ(beat_pulse, c.pulse_after);
        EXPECT_EQ(loud_frames, c.loud_after);
        // Has to come after used(), because this check draws numbers itself and reseeds the
        // generator, which would spoil the count.
        EXPECT_EQ(generator_seeded_from_clock(), c.reseeded);
    }
}

// --- B: the random scene change ----------------------------------------------

TEST_F(Scheduler, SceneChangeStopsAtTheFirstTestThatFails)
{
    // clang-format off
    struct Case {
        // The first draw r gives m = 56 + r, and the change goes on only if loud_frames is a
        // multiple of m: 160 % 80 is 0, but 160 % 81 is 79. Then 2 out of 4 must come up and
        // auto_scenes must be on. The draws listed end where the chain stops, so used() shows
        // which test failed.
        const char* what;
        int16_t loud;
        uint8_t auto_on;
        std::vector<Draw> draws;
        int16_t scene_after;
    } cases[] = {
        {"modulo fails", 57, 1, {{32, 0}}, 3},                       // m = 56
        {"modulo holds at 0, 1 in 4 fails", 0, 1, {{32, 0}, {4, 1}}, 3},
        {"modulo holds for m = 80 at 80", 80, 1, {{32, 24}, {4, 3}}, 3},
        {"auto scenes off", 0, 0, {{32, 31}, {4, 2}}, 3},
        {"m = 80 divides 160", 160, 1, {{32, 24}, {4, 2}, {20, 0}, {15, 9}}, 9},
        {"m = 81 does not divide 160", 160, 1, {{32, 25}}, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        scene = 3;
        loud_frames = c.loud;
        auto_scenes = c.auto_on;
        ScriptedDraws script(c.draws);
        schedule_scene_change();
        EXPECT_EQ(script.used(), script.size());
        EXPECT_EQ(scene, c.scene_after);
        EXPECT_EQ(beat_wait, 0);
    }
}

TEST_F(Scheduler, SceneChangeReseedsOnlyOnTenOfTwenty)
{
    for (int16_t r : {10, 9, 11}) {
        reset_state();
        // Relies on reset_state() leaving auto_scenes on and a loud_frames that 56 divides;
        // otherwise the chain would stop before the fourth draw. The reseed on 10 does not disturb
        // the pick after it, which still comes from the script.
        ScriptedDraws script({{32, 0}, {4, 2}, {20, r}, {15, 9}});
        schedule_scene_change();
        EXPECT_EQ(script.used(), 4);
        EXPECT_EQ(generator_seeded_from_clock(), r == 10) << r;
    }
}

// The screen a scene change should leave, built from the primitives.
struct Expected {
    // Set when the entry actions fill the screen with colour 1; otherwise the colour 0 from before
    // the change stays.
    bool cleared = false;
    // The values stand in the order in which they are drawn: {256, colour}, {190, y}, {200, x},
    // {5, slot}.
    std::optional<std::vector<int16_t>> text;  // colour, y, x, slot
};

void paint(const Expected& e)
{
    // The fill comes before the text, as it would otherwise wipe it out.
    clear_screen(0);
    if (e.cleared) fill_screen(1);
    if (e.text) {
        const auto& t = *e.text;
        // draw_text() takes x, y, colour, the reverse of the stored order.
        draw_text(flash_texts[t[3]], t[2], t[1], t[0]);
    }
}

TEST_F(Scheduler, EachPickRunsItsEntryActionsInOrder)
{
    // clang-format off
    struct Case {
        // A new scope offset is 100 minus the draw: {101, 0} gives 100 and {100, 99} gives 1.
        // Similarly {254, 253} gives cube colour 255, that is 2 + 253. Picking 6 costs one more
        // draw out of 4: on 1 the scene stays 6, on 2 it goes back to the previous scene, sets
        // beat_wait and runs that scene's entry actions, with their draws following in the script.
        int16_t previous, pick;
        std::vector<Draw> after_pick;
        int16_t scene_after, beat_wait_after;
        Expected screen;
        std::function<void()> check;
    } cases[] = {
        {3, 0, {{101, 0}, {100, 99, true}}, 0, 0, {},
         [] { EXPECT_EQ(scope_offset_0, 100); EXPECT_EQ(scope_offset_1, 1); }},
        {3, 1, {{101, 100, true}, {100, 0}}, 1, 0, {},
         [] { EXPECT_EQ(scope_offset_0, 0); EXPECT_EQ(scope_offset_1, 100); }},
        {3, 2, {}, 2, 0, {}, [] {}},
        {0, 3, {}, 3, 0, {}, [] {}},
        {3, 4, {}, 4, 0, {}, [] {}},
        {3, 5, {}, 5, 0, {true, {}}, [] {}},
        {3, 6, {{4, 1}}, 6, 0, {}, [] {}},  // 3 in 4: scene 6 itself, no entry actions
        {3, 7, {{256, 77}, {256, 200}, {190, 189}, {200, 199}, {5, 2}}, 7, 0, {true, {{200, 189, 199, 2}}},
         [] { EXPECT_EQ(comet_colour, 77); }},
        {3, 8, {{256, 15}, {190, 40}, {200, 60}, {5, 1}}, 8, 0, {false, {{15, 40, 60, 1}}}, [] {}},
        {3, 8, {{256, 15}, {190, 40}, {200, 60}, {5, 4}}, 8, 0, {false, {{15, 40, 60, 4}}}, [] {}},  // empty slot
        {3, 9, {}, 9, 0, {}, [] {}},
        {3, 10, {{2, 0}, {2, 1}}, 10, 0, {true, {}},
         [] { EXPECT_EQ(waterfall_lines, 0); EXPECT_EQ(waterfall_from_spectrum, 1); }},
        {3, 11, {{2, 0}}, 11, 0, {true, {}}, [] { EXPECT_EQ(peak_hold_on, 0); }},
        {3, 12, {}, 12, 0, {}, [] {}},
        {3, 13, {}, 13, 0, {}, [] {}},
        {3, 14, {{254, 253}}, 14, 0, {}, [] { EXPECT_EQ(cube_colour, 255); }},
        // A pick of 6 that reverts runs the previous scene's entry actions again.
        {7, 6, {{4, 2}, {256, 9}, {256, 30}, {190, 0}, {200, 0}, {5, 3}}, 7, 1, {true, {{30, 0, 0, 3}}},
         [] { EXPECT_EQ(comet_colour, 9); }},
        {11, 6, {{4, 2}, {2, 1}}, 11, 1, {true, {}}, [] { EXPECT_EQ(peak_hold_on, 1); }},
        {0, 6, {{4, 2}, {101, 50}, {100, 50}}, 0, 1, {},
         [] { EXPECT_EQ(scope_offset_0, 50); EXPECT_EQ(scope_offset_1, 50); }},
        {2, 6, {{4, 2}}, 2, 1, {}, [] {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("pick " + std::to_string(c.pick) + " after scene " + std::to_string(c.previous));
        reset_state();
        // 7 is neither of the values the entry actions store, so a flag that was not written would
        // show up in the checks for scenes 10 and 11.
        peak_hold_on = 7;
        waterfall_lines = waterfall_from_spectrum = 7;
        scene = c.previous;
        clear_screen(0);
        // This prefix takes the chain up to the pick: m = 56 holds, 2 out of 4 passes and 0 out of
        // 20 does not reseed. What the entry actions draw follows it.
        std::vector<Draw> draws = {{32, 0}, {4, 2}, {20, 0}, {15, c.pick}};
        draws.insert(draws.end(), c.after_pick.begin(), c.after_pick.end());
        ScriptedDraws script(draws);
        schedule_scene_change();
        EXPECT_EQ(script.used(), script.size());
        EXPECT_EQ(scene, c.scene_after);
        EXPECT_EQ(beat_wait, c.beat_wait_after);
        c.check();
        // The copy must be taken before paint() draws the expected picture into the same video
        // window.
        std::vector<uint8_t> got = screen_copy();
        // paint() uses draw_text() as well, so comparing pictures alone would pass even if no text
        // appeared. This looks at one dot directly: for pick 7 the offset is 189 * 320 + 199 =
        // 60679 and the colour there must be 200. Slot 4 is empty and has no dot to look at.
        if (c.screen.text && (*c.screen.text)[3] != 4) {
            const auto& t = *c.screen.text;
            EXPECT_EQ(got[t[1] * 320 + t[2]], t[0]) << "the text's first dot at (x, y) in its colour";
        }
        paint(c.screen);
        EXPECT_TRUE(got == screen_copy()) << "the screen differs from the entry actions' picture";
        if (!c.screen.cleared) {
            // The bottom right pixel is clear of the texts in the uncleared cases, so a fill with
            // colour 1 would be seen here.
            EXPECT_EQ(got[320 * 199 + 319], 0) << "the screen was cleared";
        }
    }
}

// --- C: the periodic spectrum ------------------------------------------------

TEST_F(Scheduler, PeriodicSpectrumRunsEverySixteenthFrameWhenNothingElseComputesIt)
{
    // clang-format off
    struct Case {
        // A spectrum is expected when the frame is a multiple of 16, the bars are off and the
        // scene is not one of 8, 11, 13 and 14. Frame 0 counts as a multiple.
        int16_t frame, bars, scene;
        bool computed;
    } cases[] = {
        {0, 0, 0, true},   {16, 0, 3, true},   {128, 0, 12, true}, {32, 0, 6, true},
        {5, 0, 0, false},  {17, 0, 3, false},  {0, 1, 0, false},   {16, 1, 2, false},
        {0, 0, 8, false},  {0, 0, 11, false},  {0, 0, 13, false},  {0, 0, 14, false},
        {0, 0, 10, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        frame_counter = c.frame;
        spectrum_bars_on = c.bars;
        scene = c.scene;
        fft_data[0][0] = fft_data[1][0] = -1.0f;  // a computed spectrum has 100.0 here
        // An empty script still records the draw count at this point, so used() proves that the
        // step draws nothing.
        ScriptedDraws none({});
        schedule_periodic_spectrum();
        EXPECT_EQ(fft_data[0][0] == 100.0f, c.computed)
            << "frame " << c.frame << ", bars " << c.bars << ", scene " << c.scene;
        EXPECT_EQ(none.used(), 0);
    }
}

// --- D: the flag toggles -----------------------------------------------------

TEST_F(Scheduler, FlagTogglesDrawThreeNumbersAndToggleOnTheirOwnModulo)
{
    // A flag toggles when loud_frames is a multiple of 40 plus its own draw. With 45 loud frames,
    // a draw of 5 gives 45 and toggles, while 6 and 4 give 46 and 44 and do not. With 160, the
    // third draw of 0 gives 40, which divides it.
    struct Case {
        const char* what;
        int16_t loud, scene;
        std::vector<Draw> draws;
        int16_t peaks, trails, blur;  // after, all three start at 1
    } cases[] = {
        {"all hold at 0", 0, 3, {{40, 39}, {40, 0}, {40, 17}}, 0, 0, 0},
        {"not the blur in scene 12", 0, 12, {{40, 0}, {40, 0}, {40, 0}}, 0, 0, 1},
        {"only the first", 45, 3, {{40, 5}, {40, 6}, {40, 4}}, 0, 1, 1},
        {"only the second", 90, 3, {{40, 4}, {40, 5}, {40, 6}}, 1, 0, 1},
        {"only the third", 160, 3, {{40, 1}, {40, 2}, {40, 0}}, 1, 1, 0},
        {"the third not in scene 12", 160, 12, {{40, 1}, {40, 2}, {40, 0}}, 1, 1, 1},
        {"none", 1, 3, {{40, 0}, {40, 0}, {40, 0}}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        climbing_peaks_on = scope_trails_on = blur_on = 1;
        loud_frames = c.loud;
        scene = c.scene;
        ScriptedDraws script(c.draws);
        schedule_flag_toggles();
        // Three draws are expected in scene 12 too: the blur number is taken even where it cannot
        // toggle anything, which keeps the later draws of the frame in place.
        EXPECT_EQ(script.used(), 3);
        EXPECT_EQ(climbing_peaks_on, c.peaks);
        EXPECT_EQ(scope_trails_on, c.trails);
        EXPECT_EQ(blur_on, c.blur);
    }
    // A second toggle puts a flag back.
    climbing_peaks_on = scope_trails_on = blur_on = 1;
    loud_frames = 0;
    scene = 0;
    for (int i = 0; i < 2; i++) {
        ScriptedDraws script({{40, 0}, {40, 0}, {40, 0}});
        schedule_flag_toggles();
    }
    EXPECT_EQ(climbing_peaks_on + scope_trails_on + blur_on, 3);
}

// --- E: the random palette change --------------------------------------------

TEST_F(Scheduler, PaletteChangeNeedsThirtyALoudLowBandAndAnUnfrozenPalette)
{
    // clang-format off
    struct Case {
        // The change needs a 30 out of 70 and a level above 85 in bin 1 or 2 of either channel, so
        // one loud band is enough. The rows at exactly 85.0 pin the comparison as strict.
        const char* what;
        int16_t draw;
        int band_channel, band;
        float level;
        uint8_t frozen;
        bool changes;
    } cases[] = {
        {"channel 0 bin 1", 30, 0, 1, 85.5f, 0, true},  {"channel 1 bin 1", 30, 1, 1, 86.0f, 0, true},
        {"channel 0 bin 2", 30, 0, 2, 100.0f, 0, true}, {"channel 1 bin 2", 30, 1, 2, 90.0f, 0, true},
        {"85.0 is not above", 30, 0, 1, 85.0f, 0, false}, {"85.0 is not above", 30, 1, 1, 85.0f, 0, false},
        {"85.0 is not above", 30, 0, 2, 85.0f, 0, false}, {"85.0 is not above", 30, 1, 2, 85.0f, 0, false},
        {"bin 3 does not count", 30, 0, 3, 100.0f, 0, false},
        {"not thirty", 29, 0, 1, 100.0f, 0, false},     {"frozen", 30, 0, 1, 100.0f, 1, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int ch = 0; ch < 2; ch++)
            for (int i = 0; i < 512; i++) fft_data[ch][i] = 0.0f;
        fft_data[c.band_channel][c.band] = c.level;
        palette_frozen = c.frozen;
        load_cosine_palette();
        // saved_palette is brought in line with the freshly loaded palette, so that every case
        // starts from the same pair.
        read_palette(saved_palette);

        // What the palette change itself does with the next draws (a grey ramp).
        const std::vector<Draw> change_draws = {{4, 1}, {64, 0}};
        std::vector<uint8_t> changed;
        int change_used;
        {
            // A trial run of random_palette() on its own records the palette and the number of
            // draws it produces from these numbers. The expectation below therefore follows that
            // function instead of repeating its arithmetic. The cosine palette is loaded again
            // afterwards, so the real run starts from the same state.
            ScriptedDraws script(change_draws);
            random_palette();
            changed = dac();
            change_used = script.used();
            load_cosine_palette();
            read_palette(saved_palette);
        }
        std::vector<uint8_t> before = dac();

        // The numbers for a change are queued in the negative cases as well; there used() must
        // stay at 1, which shows that the decision stopped after its own draw.
        std::vector<Draw> draws = {{70, c.draw}};
        draws.insert(draws.end(), change_draws.begin(), change_draws.end());
        ScriptedDraws script(draws);
        schedule_palette_change();
        EXPECT_EQ(script.used(), 1 + (c.changes ? change_used : 0));
        EXPECT_TRUE(dac() == (c.changes ? changed : before));
    }
}

// --- F: new scope offsets ----------------------------------------------------

TEST_F(Scheduler, ScopeOffsetsAreDrawnWhenTheirModuloHolds)
{
    // The modulo is 100 plus the first draw: with 120 loud frames a 20 gives 120 and holds, a 21
    // gives 121 and fails. The offsets are again 100 minus the draw, so {101, 30} and {100, 40}
    // give 70 and 60. Where the modulo fails, the starting 50 and 150 remain and no further number
    // is drawn.
    struct Case {
        int16_t loud;
        std::vector<Draw> draws;
        int16_t offset_0, offset_1;
    } cases[] = {
        {0, {{50, 49}, {101, 0}, {100, 0}}, 100, 100},
        {0, {{50, 0}, {101, 100}, {100, 99}}, 0, 1},
        {120, {{50, 20}, {101, 30}, {100, 40}}, 70, 60},
        {120, {{50, 21}}, 50, 150},
        {1, {{50, 0}}, 50, 150},
    };
    for (const Case& c : cases) {
        scope_offset_0 = 50;
        scope_offset_1 = 150;
        loud_frames = c.loud;
        ScriptedDraws script(c.draws);
        schedule_scope_offsets();
        EXPECT_EQ(script.used(), script.size()) << c.loud;
        EXPECT_EQ(scope_offset_0, c.offset_0) << c.loud;
        EXPECT_EQ(scope_offset_1, c.offset_1) << c.loud;
    }
}

// --- A to F in a row ---------------------------------------------------------

TEST_F(Scheduler, AtOneHundredSixtyTheResetMakesEveryLaterModuloHold)
{
    // Step A sees 160 and sets loud_frames to 0, and 0 is a multiple of every m, so B, D and F all
    // go ahead. Were A to run after them, 160 % 61 = 38 would already stop B.
    loud_frames = 160;
    scene = 9;
    frame_counter = 16;
    spectrum_bars_on = 0;
    fft_data[0][0] = -1.0f;
    // clang-format off
    ScriptedDraws script({
        {5, 2},                             // A: beat pulse on
        {32, 5}, {4, 2}, {20, 0}, {15, 0},  // B: scene 0 ...
        {101, 10}, {100, 20},               //    ... with new offsets
        {40, 3}, {40, 4}, {40, 5},          // D: all three toggle
        {70, 29},                           // E: no palette change
        {50, 7}, {101, 1}, {100, 2},        // F: offsets again
    });
    // clang-format on
    schedule_decisions();
    EXPECT_EQ(script.used(), script.size());
    EXPECT_EQ(beat_pulse, 1);
    EXPECT_EQ(loud_frames, 0);
    EXPECT_EQ(scene, 0);
    EXPECT_EQ(fft_data[0][0], 100.0f);  // C, in frame 16 with the bars off
    EXPECT_EQ(climbing_peaks_on, 0);
    EXPECT_EQ(scope_trails_on, 0);
    EXPECT_EQ(blur_on, 0);
    // Step B had set the offsets to 90 and 80; F comes last and replaces them with 100 - 1 and 100
    // - 2.
    EXPECT_EQ(scope_offset_0, 99);
    EXPECT_EQ(scope_offset_1, 98);
}

TEST_F(Scheduler, OneLoudFrameMakesEveryModuloFail)
{
    // 1 is below every modulo, so B stops after one draw, D draws its three without toggling and F
    // stops after one. E does get its 30, but the spectrum is all zero and no palette draws
    // follow: 1 + 3 + 1 + 1 = 6.
    loud_frames = 1;
    scene = 9;
    ScriptedDraws script({{32, 0}, {40, 0}, {40, 0}, {40, 0}, {70, 30}, {50, 0}});
    schedule_decisions();
    EXPECT_EQ(script.used(), 6);
    EXPECT_EQ(scene, 9);
    EXPECT_EQ(climbing_peaks_on + scope_trails_on + blur_on, 3);
    EXPECT_EQ(scope_offset_0, 50);
    EXPECT_EQ(scope_offset_1, 150);
}

// --- G: the dispatch and the beat wait ---------------------------------------

// Draws that an operation of another part makes on its own.
int draws_of(const std::function<void()>& operation)
{
    // Runs the operation for real and takes the difference of the global draw counter, so callers
    // need no fixed numbers. Whatever the operation changes on the screen or in the state stays
    // changed.
    int32_t before = random_draws();
    operation();
    return (int)(random_draws() - before);
}

TEST_F(Scheduler, DispatchSetsTheFrameLoopFlagsByScene)
{
    struct Case {
        // 7 in the expected columns means untouched: in scene 6 the flat signal keeps the beat
        // wait going, and the wait leaves both flags alone.
        int16_t scene;
        int16_t dot, bars;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {6, 7, 7}, {8, 0, 0}, {12, 0, 0}, {13, 0, 0}};
    for (const Case& c : cases) {
        scene = c.scene;
        dot_scope_on = spectrum_bars_on = 7;
        beat_wait = 0;
        scene_dispatch();
        EXPECT_EQ(dot_scope_on, c.dot) << "scene " << c.scene;
        EXPECT_EQ(spectrum_bars_on, c.bars) << "scene " << c.scene;
    }
}

TEST_F(Scheduler, BeatWaitGoesOnUntilBothLowBandsOfBothChannelsAreLoud)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> tones_0, tones_1;
    } quiet[] = {
        {"silence", {}, {}},
        {"channel 1 bin 2 quiet", {{1, 60}, {2, 60}}, {{1, 60}}},
        {"channel 0 bin 1 just below 90", {{1, 44}, {2, 60}}, {{1, 60}, {2, 60}}},
    };
    for (const Case& c : quiet) {
        // The wait has two ways in: scene 6 starts it by itself with beat_wait at 0, and any other
        // scene, here 1, is held by beat_wait already being 1. Both must end up in the same state.
        for (int16_t s : {6, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", scene " + std::to_string(s));
            tone_frame(array[0], c.tones_0);
            tone_frame(array[1], c.tones_1);
            scene = s;
            beat_wait = s == 6 ? 0 : 1;
            dot_scope_on = 1;
            fft_data[0][0] = -1.0f;
            ScriptedDraws none({});
            scene_dispatch();
            EXPECT_EQ(fft_data[0][0], 100.0f) << "the wait computes the spectrum";
            EXPECT_EQ(beat_wait, 1);
            EXPECT_EQ(scene, s);
            EXPECT_EQ(dot_scope_on, 1) << "the dot scope of the scene before goes on";
            EXPECT_EQ(none.used(), 0);
        }
    }
}

// Adds a signal that is loud in bins 1 and 2, so that the beat wait ends at the first dispatch,
// and a helper that scripts the flash and the scene pick after it.
class BeatFlash : public Scheduler {
protected:
    BeatFlash()
    {
        tone_frames({{1, 60}, {2, 60}});
        // The flash is run once just to count its draws, which assumes that it takes the same
        // number each time. It leaves marks on the screen, hence the clearing after it.
        flash_draws = draws_of(beat_flash);
        clear_screen(0);
    }

    // The wait in scene `from`, with the flash's own draws and then the pick.
    void flash_into(int16_t from, int16_t pick)
    {
        scene = from;
        beat_wait = from == 6 ? 0 : 1;
        dot_scope_on = 1;
        spectrum_bars_on = 0;
        // Draw{2, 0} is stored as the value 0, which yields 0 for whatever n the flash asks for,
        // so the fillers need not know its ranges. The pick must be the next number after them.
        std::vector<Draw> draws(flash_draws, Draw{2, 0});
        draws.push_back({15, pick});
        ScriptedDraws script(draws);
        scene_dispatch();
        // Kept in members because the script ends with this function. A scene dispatched in the
        // same frame may draw too, so the counts tell something only for scenes that draw nothing.
        used = script.used();
        size = script.size();
    }

    // Counts over the whole 320 * 200 = 64000 pixels of the window.
    static int pixels_of(uint8_t colour)
    {
        const uint8_t* w = video_window();
        int n = 0;
        for (int i = 0; i < 64000; i++) n += w[i] == colour;
        return n;
    }

    int flash_draws = 0, used = 0, size = 0;
};

TEST_F(BeatFlash, ThePickIsMadeAfterTheFlashWithoutEntryActions)
{
    flash_into(6, 7);
    EXPECT_EQ(scene, 7);
    EXPECT_EQ(beat_wait, 0);
    EXPECT_EQ(used, size);
    // Scene 7's entry actions would have drawn a new comet colour and, together with the text,
    // five numbers in all. The unchanged colour and the exact draw count rule them out.
    EXPECT_EQ(comet_colour, 128) << "no entry action";
    EXPECT_EQ(dot_scope_on, 0) << "a pick of 7..14 is dispatched in the same frame";
}

TEST_F(BeatFlash, ALaterSceneIsDrawnInTheSameFrameAnEarlierOneFromTheNext)
{
    flash_into(6, 13);
    EXPECT_EQ(scene, 13);
    EXPECT_EQ(dot_scope_on, 0);
    EXPECT_NE(video_window()[15 * 320 + 2], 0) << "the level meters were drawn";

    clear_screen(0);
    // Scene 2 is picked too late for this frame's dispatch, so the flags set by flash_into()
    // survive until scene_dispatch() is called again.
    flash_into(6, 2);
    EXPECT_EQ(scene, 2);
    EXPECT_EQ(dot_scope_on, 1);
    EXPECT_EQ(spectrum_bars_on, 0) << "scene 2's flags wait for the next dispatch";
    scene_dispatch();
    EXPECT_EQ(spectrum_bars_on, 1);
    EXPECT_EQ(dot_scope_on, 0);
}

TEST_F(BeatFlash, OnlyANewSceneTenClearsTheScreen)
{
    // With automatic changes off, the pick after the flash still takes place; auto_scenes holds
    // back the random change of step B but not this one.
    auto_scenes = 0;
    flash_into(1, 10);  // the wait on top of scene 1
    EXPECT_EQ(scene, 10);
    EXPECT_EQ(beat_wait, 0);
    // 32000 is half the screen. The waterfall covers part of the background in the same frame, so
    // an exact count would tie the test to its drawing.
    EXPECT_GT(pixels_of(1), 32000) << "cleared to the background before the waterfall";

    clear_screen(0);
    flash_into(6, 11);
    EXPECT_EQ(scene, 11);
    EXPECT_LT(pixels_of(1), 32000) << "scene 11 starts on the flashed picture";
}

TEST_F(Scheduler, SceneThreeBlursARandomRectangleOnlyWithBlurOn)
{
    // Neighbouring pixels alternate between 200 and 10, so a blur visibly changes the picture; on
    // an even surface both pictures could come out the same.
    auto checkerboard = [] {
        uint8_t* w = video_window();
        for (int i = 0; i < 64000; i++) w[i] = (uint8_t)(((i % 320) ^ (i / 320)) & 1 ? 200 : 10);
    };
    checkerboard();
    int trace_draws = draws_of(scene_scrolling_trace);
    std::vector<Draw> fillers(trace_draws, Draw{2, 0});
    std::vector<uint8_t> pictures[2];
    for (int16_t blur : {1, 0}) {
        SCOPED_TRACE("blur " + std::to_string(blur));
        checkerboard();
        scene = 3;
        blur_on = blur;
        std::vector<Draw> draws = fillers;
        // The numbers after the trace's fillers place the rectangle: its corner is (100, 50), its
        // right edge 100 + 32 + 7 = 139 and its bottom edge 50 + 20 + 5 = 75.
        for (Draw d : {Draw{320, 100}, Draw{200, 50}, Draw{20, 5}, Draw{32, 7}}) draws.push_back(d);
        ScriptedDraws script(draws);
        scene_dispatch();
        // With the blur off, the four rectangle numbers stay unused at the end of the script.
        EXPECT_EQ(script.used(), trace_draws + (blur ? 4 : 0));
        pictures[blur] = screen_copy();

        // The reference picture is built from the same background and fillers by calling the trace
        // directly, then the blur on the fixed rectangle.
        checkerboard();
        ScriptedDraws again(fillers);
        scene_scrolling_trace();
        if (blur) blur_region(100, 50, 139, 75);
        EXPECT_TRUE(pictures[blur] == screen_copy());
    }
    EXPECT_FALSE(pictures[0] == pictures[1]);
}

// --- H: the overlays ---------------------------------------------------------

TEST_F(Scheduler, NoiseDotsRunOutsideScenesSevenAndTenToTwelveAndBlurredThree)
{
    beat_pulse = 0;  // the pulse draws nothing then
    int dot_draws = draws_of(overlay_noise_dots);
    // clang-format off
    struct Case {
        // Scene 3 is the one whose result depends on the blur flag. Scenes 7 and 10 to 12 are
        // tested with the blur off to show that it is the scene itself that keeps the dots away.
        int16_t scene, blur;
        bool dots;
    } cases[] = {
        {0, 1, true},  {2, 1, true},   {3, 0, true},   {3, 1, false}, {4, 1, true},  {6, 1, true},
        {7, 0, false}, {8, 1, true},   {10, 0, false}, {11, 0, false}, {12, 0, false}, {13, 1, true},
        {14, 1, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        scene = c.scene;
        blur_on = c.blur;
        int n = draws_of(draw_overlays);
        EXPECT_EQ(n, c.dots ? dot_draws : 0) << "scene " << c.scene << ", blur " << c.blur;
    }
}

TEST_F(Scheduler, CornerMarkerIsDrawnEveryFrameWhileAutomaticChangesAreOff)
{
    scene = 12;  // no noise dots
    // The value 2 shows that just 1 counts as on; anything else gets the marker.
    for (uint8_t on : {1, 0, 2}) {
        clear_screen(7);
        auto_scenes = on;
        draw_overlays();
        // The outline of (0, 0)..(5, 5) in colour 0, its inside and the rest untouched.
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                bool outline = x <= 5 && y <= 5 && (x == 0 || x == 5 || y == 0 || y == 5);
                ASSERT_EQ(video_window()[y * 320 + x], on != 1 && outline ? 0 : 7)
                    << "auto_scenes " << (int)on << " at " << x << ", " << y;
            }
    }
}

TEST_F(Scheduler, PalettePulseRunsUnlessFrozenOrDisabled)
{
    // Scene 12 has no noise dots, so the numbers counted below belong to the pulse alone.
    scene = 12;
    beat_pulse = 1;
    // What is added is the level minus 85: 100 gives 15, 96 gives 11 and 90 gives 5. The bands run
    // red, blue, green, but the numbers are drawn in the order red, green, blue.
    fft_data[0][2] = 100.0f;  // red: a draw + 15
    fft_data[0][3] = 90.0f;   // blue: a draw + 5
    fft_data[0][4] = 96.0f;   // green: a draw + 11
    struct Case {
        // Both flags are compared with 1 exactly: frozen = 2 still pulses, and enabled = 2 does
        // not.
        uint8_t frozen, enabled;
        bool pulse;
    } cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}, {2, 1, true}, {0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frozen " + std::to_string(c.frozen) + ", enabled " + std::to_string(c.enabled));
        load_cosine_palette();
        // Gives colour 1 a known blue of 21. The pulse replaces it: the result is 5 + 5 = 10, not
        // 31.
        set_palette_entry(1, 0, 0, 21);
        read_palette(saved_palette);
        std::vector<uint8_t> expected = dac();
        if (c.pulse) expected[3] = 3 + 15, expected[4] = 4 + 11, expected[5] = 5 + 5;

        palette_frozen = c.frozen;
        pulse_enabled = c.enabled;
        ScriptedDraws script({{17, 3}, {17, 4}, {17, 5}});
        draw_overlays();
        EXPECT_EQ(script.used(), c.pulse ? 3 : 0);
        EXPECT_TRUE(dac() == expected) << "colour 1: " << (int)dac()[3] << ", " << (int)dac()[4] << ", "
                                       << (int)dac()[5];
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), saved_palette)) << "saved_palette follows the DAC";
    }
}

}  // namespace
