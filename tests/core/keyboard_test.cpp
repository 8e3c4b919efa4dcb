// The keyboard commands as the frame loop reads them from the BIOS buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/scheduler.h"
#include "core/scripted_draws.h"
#include "state/state.h"
#include "gfx/PCXDRV.h"
#include "gfx/draw.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "support/fake_host.h"

namespace {

// A character of 0 marks a key that is known by its scan code; for the other keys the character
// alone decides.
struct Key {
    uint8_t character, scan_code;
};

// n runs from 1 to 12 and is not checked. The table is needed because the codes do not run on: F10
// is 0x44, F11 is 0x85.
const Key F(int n)
{
    static const uint8_t scan[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
    return {0, scan[n - 1]};
}
const Key alt_F1{0, 0x68}, alt_F2{0, 0x69}, alt_F3{0, 0x6A}, escape{27, 0x01}, space{' ', 0x39};

// The machine is a member, so it exists before the constructor body allocates from it and is still
// there when the destructor body frees the buffers.
class KeyCommands : public ::testing::Test {
protected:
    KeyCommands()
    {
        alloc_buffers();
        // 7 marks untouched pixels, so the tests can tell drawn or cleared places from the rest.
        clear_screen(7);
    }
    ~KeyCommands() override { free_buffers(); }

    void push(Key k) { f.machine.keyboard.push(k.character, k.scan_code); }

    MachineFixture f;
};

TEST_F(KeyCommands, EachKeyHasItsEffect)
{
    // clang-format off
    struct Case {
        const char* name;
        Key key;
        // Each draw names its range and the result it shall give: {15, 6} is a draw below 15 that
        // comes out as 6.
        std::vector<Draw> draws;
        bool clears;
        std::function<void()> check;
    } cases[] = {
        {"Space", space, {{15, 6}}, false, [] { EXPECT_EQ(scene, 6); }},
        {"Space", space, {{15, 14}}, false, [] { EXPECT_EQ(scene, 14); EXPECT_EQ(cube_colour, 128); }},
        {"p", {'p', 0x19}, {}, false, [] { EXPECT_EQ(palette_frozen, 1); }},
        {"P", {'P', 0x19}, {}, false, [] { EXPECT_EQ(palette_frozen, 1); }},
        {"b", {'b', 0x30}, {}, false, [] { EXPECT_EQ(beat_pulse, 1); }},
        {"A", {'A', 0x1E}, {}, false, [] { EXPECT_EQ(pair_average, 0); }},
        {"a", {'a', 0x1E}, {}, false, [] { EXPECT_EQ(pair_average, 0); }},
        {"F1", F(1), {}, false, [] { EXPECT_EQ(scene, 1); }},
        {"F2", F(2), {}, false, [] { EXPECT_EQ(scene, 2); }},
        {"F3", F(3), {}, false, [] { EXPECT_EQ(scene, 3); }},
        {"F4", F(4), {}, false, [] { EXPECT_EQ(scene, 4); }},
        {"F5", F(5), {}, false, [] { EXPECT_EQ(scene, 5); }},
        {"F6", F(6), {}, false, [] { EXPECT_EQ(scene, 0); }},
        {"F7", F(7), {}, false, [] { EXPECT_EQ(scene, 7); EXPECT_EQ(comet_colour, 128); }},
        {"F8", F(8), {}, false, [] { EXPECT_EQ(scene, 8); }},
        {"F9", F(9), {}, false, [] { EXPECT_EQ(scene, 9); }},
        {"F10", F(10), {{2, 0}}, true, [] { EXPECT_EQ(scene, 10); EXPECT_EQ(waterfall_from_spectrum, 0); }},
        {"F11", F(11), {{2, 0}}, true, [] { EXPECT_EQ(scene, 11); EXPECT_EQ(peak_hold_on, 0); }},
        {"F12", F(12), {}, false, [] { EXPECT_EQ(scene, 12); }},
        {"Alt+F1", alt_F1, {}, false, [] { EXPECT_EQ(scene, 13); }},
        {"Alt+F2", alt_F2, {}, false, [] { EXPECT_EQ(scene, 14); EXPECT_EQ(cube_colour, 128); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows must not build on each other: p freezes the palette, and without the reset P in
        // the next row would release it again. The buffers stay allocated.
        reset_state();
        // F6 selects scene 0, which is also the start value; starting from 3 shows that the key
        // really changed it.
        scene = 3;
        clear_screen(7);
        push(c.key);
        ScriptedDraws script(c.draws);
        EXPECT_FALSE(handle_keyboard());
        EXPECT_EQ(script.used(), script.size());
        c.check();
        EXPECT_FALSE(dos_kbhit()) << "the whole key is read";
        // Offset 32000 is the first pixel of row 100 and stands for the whole screen. A clearing
        // command fills with 1, not 0.
        EXPECT_EQ(video_window()[32000], c.clears ? 1 : 7);
    }
}

TEST_F(KeyCommands, TogglesGoBackAndForth)
{
    for (char k : {'P', 'b', 'a', 'c'}) push({(uint8_t)k, 0});
    // The same letters in the other case, so each setting is switched by one case and switched
    // back by the other. All eight keys wait in the buffer, and each handle_keyboard() call takes
    // one.
    for (char k : {'p', 'B', 'A', 'C'}) push({(uint8_t)k, 0});
    for (int i = 0; i < 4; i++) handle_keyboard();
    EXPECT_EQ(palette_frozen, 1);
    EXPECT_EQ(beat_pulse, 1);
    EXPECT_EQ(pair_average, 0);
    EXPECT_EQ(auto_scenes, 0);
    for (int i = 0; i < 4; i++) handle_keyboard();
    EXPECT_EQ(palette_frozen, 0);
    EXPECT_EQ(beat_pulse, 0);
    EXPECT_EQ(pair_average, 1);
    EXPECT_EQ(auto_scenes, 1);
}

TEST_F(KeyCommands, NoKeyAndUnknownKeysChangeNothing)
{
    ScriptedDraws none({});
    EXPECT_FALSE(handle_keyboard());
    // 0x9B is Escape's 27 with the top bit set: cut down to 7 bits it would end the loop. alt_F3
    // and 0x48 come as a 0 and a second code, and both parts have to be read even though no
    // command belongs to them.
    Key unknown[] = {{'x', 0x2D}, {'1', 0x02}, {13, 0x1C}, alt_F3, {0, 0x48}, {'E', 0x12}, {'z', 0x2C}, {0x9B, 0}};
    for (Key k : unknown) push(k);
    for (size_t i = 0; i < std::size(unknown); i++) EXPECT_FALSE(handle_keyboard());
    EXPECT_FALSE(dos_kbhit());
    EXPECT_EQ(none.used(), 0);
    EXPECT_EQ(scene, 0);
    EXPECT_EQ(palette_frozen, 0);
    EXPECT_EQ(beat_pulse, 0);
    EXPECT_EQ(auto_scenes, 1);
    EXPECT_EQ(pair_average, 1);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(video_window()[i], 7) << "offset " << i;
}

TEST_F(KeyCommands, EscapeEndsTheLoopAtOnceAndLeavesLaterKeysWaiting)
{
    push(escape);
    // Shows whether the call reads on after Escape: if it did, palette_frozen would be 1 and the
    // buffer empty.
    push({'P', 0});
    EXPECT_TRUE(handle_keyboard());
    EXPECT_EQ(palette_frozen, 0);
    EXPECT_TRUE(dos_kbhit());
}

TEST_F(KeyCommands, EscapeDuringABeatWaitEndsThePassBeforeTheCounterMoves)
{
    random_mode = 1;
    scene = 1;
    beat_wait = 1;
    frame_counter = 40;
    push(escape);
    EXPECT_FALSE(frame_pass());
    EXPECT_EQ(beat_wait, 1) << "the wait was still pending";
    EXPECT_EQ(frame_counter, 40);

    // Without a script Space draws its scene from the running generator, so only the return value
    // and the counter are checked.
    push(space);
    EXPECT_TRUE(frame_pass()) << "any other key lets the loop go on";
    EXPECT_EQ(frame_counter, 41);
}

TEST_F(KeyCommands, PictureLandsAtARandomPlaceInsideItsRange)
{
    // xmax and ymax are the last column and row, so the picture is 170 x 106.
    pcx_header.xmax = 169;
    pcx_header.ymax = 105;
    // Values run from 2 to 252 and never meet the background 0, and 251 does not divide into rows
    // of 170, so neighbouring rows differ.
    for (int i = 0; i < 64000; i++) pcximage[i] = (uint8_t)(i % 251 + 2);
    struct Case {
        int16_t y, x;
    } cases[] = {{0, 0}, {149, 199}, {73, 12}};
    for (const Case& c : cases) {
        clear_screen(0);
        push({'d', 0x20});
        // The row is drawn first, below 150, then the column, below 200. Swapped draws would not
        // match the script's ranges.
        ScriptedDraws script({{150, c.y}, {200, c.x}});
        handle_keyboard();
        EXPECT_EQ(script.used(), 2);
        std::vector<uint8_t> got = screen_copy();
        clear_screen(0);
        // The expected screen comes from draw_image() itself, so the comparison checks the place
        // and size passed to it; the pixel test below checks the place on its own.
        draw_image(c.x, c.y, 170, 106, pcximage);
        EXPECT_TRUE(got == screen_copy()) << "at " << c.x << ", " << c.y;
        EXPECT_EQ(got[c.y * 320 + c.x], 2) << "the picture's first pixel at the drawn place";
    }
    // The generator's largest value puts the corner at (199, 149); the rest
    // falls off the edges.
    clear_screen(0);
    push({'D', 0x20});
    // 32767 * 150 / 32768 truncates to 149, and 32767 * 200 / 32768 to 199.
    ScriptedDraws last({{150, 149, true}, {200, 199, true}});
    handle_keyboard();
    EXPECT_EQ(video_window()[149 * 320 + 199], 2);
    // The pixels left of the corner and above it stay 0, so what falls off the edges does not come
    // back elsewhere.
    EXPECT_EQ(video_window()[149 * 320 + 198], 0);
    EXPECT_EQ(video_window()[148 * 320 + 199], 0);
    // The screen's last pixel lies 120 columns and 50 rows from the corner at (199, 149), and a
    // picture row is 170 bytes long.
    EXPECT_EQ(video_window()[199 * 320 + 319], pcximage[50 * 170 + 120]);
}

TEST_F(KeyCommands, PictureLargerThanItsBufferShowsOnlyTheRowsItHolds)
{
    // Values run from 20 to 219, so no picture pixel can pass for the background 7.
    for (int i = 0; i < 64000; i++) pcximage[i] = (uint8_t)(i % 200 + 20);
    struct Case {
        uint16_t xmax, ymax;
        int rows;  // drawn from the top left corner
    } cases[] = {{999, 999, 64}, {319, 399, 200}, {31999, 1, 2}, {65535, 0, 0}, {40000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xmax) + " x " + std::to_string(c.ymax));
        pcx_header.xmax = c.xmax;
        pcx_header.ymax = c.ymax;
        clear_screen(7);
        push({'D', 0x20});
        ScriptedDraws corner({{150, 0}, {200, 0}});
        handle_keyboard();
        // Computed as int, so 65535 gives 65536 instead of wrapping to 0.
        int width = c.xmax + 1;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                // pcximage is read only for rows it holds; row 64 of the first case would already
                // start at its end, 64000.
                int want = y < c.rows ? pcximage[y * width + x] : 7;
                ASSERT_EQ(video_window()[y * 320 + x], want) << x << ", " << y;
            }
    }
}

// Corner pixels of the 6 x 6 outline, and one inside it.
struct Corner {
    uint8_t top_left, bottom_right, edge, inside;
};
Corner corner()
{
    const uint8_t* w = video_window();
    return {w[0], w[5 * 320 + 5], w[3 * 320 + 0], w[2 * 320 + 2]};
}

TEST_F(KeyCommands, CornerMarkerAppearsInTheNextPassAndGoesAtOnce)
{
    // A quiet pass that leaves the corner alone: random samples never loud,
    // one loud frame so that no modulo test holds, the spectrogram far right.
    random_mode = 1;
    loud_frames = 1;
    scene = 12;
    spectrum_bars_on = 0;
    spectrogram_column = 200;
    frame_counter = 1;
    clear_screen(7);

    push({'c', 0x2E});
    ASSERT_TRUE(frame_pass());
    EXPECT_EQ(auto_scenes, 0);
    EXPECT_EQ(corner().top_left, 7) << "the key is read after the overlays";

    ASSERT_TRUE(frame_pass());
    Corner marked = corner();
    EXPECT_EQ(marked.top_left, 0);
    EXPECT_EQ(marked.bottom_right, 0);
    EXPECT_EQ(marked.edge, 0);
    EXPECT_EQ(marked.inside, 7);

    // Unlike the marker's appearance, its removal does not wait for another pass: the outline is 1
    // by the end of this one. The inside stays 7, so only the outline is painted over.
    push({'C', 0x2E});
    ASSERT_TRUE(frame_pass());
    Corner cleared = corner();
    EXPECT_EQ(auto_scenes, 1);
    EXPECT_EQ(cleared.top_left, 1);
    EXPECT_EQ(cleared.bottom_right, 1);
    EXPECT_EQ(cleared.edge, 1);
    EXPECT_EQ(cleared.inside, 7);

    ASSERT_TRUE(frame_pass());
    EXPECT_EQ(corner().top_left, 1) << "no marker while automatic changes are on";
}

TEST(Keyboard, WaitKeyShiftsTheSecondCode)
{
    // clang-format off
    struct Case { uint8_t character, scan; uint16_t code; } cases[] = {
        {0, 0x3B, 0x3B00}, {0, 0x44, 0x4400}, {0, 0x85, 0x8500}, {0, 0x86, 0x8600},
        {0, 0x68, 0x6800}, {0, 0x69, 0x6900}, {27, 1, 27},       {'d', 0, 'd'},
    };
    // clang-format on
    for (auto c : cases) {
        // A new machine for each row, so no key is left over from the row before.
        MachineFixture f;
        f.machine.keyboard.push(c.character, c.scan);
        // A character key gives its character and drops the scan code: Escape with scan code 1
        // gives 27. After a 0 the scan code moves up, 0x3B to 0x3B00.
        EXPECT_EQ(wait_key(100), c.code);
        EXPECT_FALSE(f.machine.keyboard.has_key());
    }
}

TEST(Keyboard, WaitKeyWithoutAKeyWaitsItsTimeAndGivesZero)
{
    MachineFixture f;
    // The time is taken from the emulated machine's clock: wait_key() counts in milliseconds,
    // now_us() in microseconds, so 1000 becomes 1000000, with 2 ms allowed either way.
    uint64_t before = f.machine.clock.now_us();
    EXPECT_EQ(wait_key(1000), 0);
    EXPECT_NEAR((double)(f.machine.clock.now_us() - before), 1000000.0, 2000.0);
}

}  // namespace
