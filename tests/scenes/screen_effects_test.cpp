// Scroll, row shift, circles and noise dots, checked against the screen
// before the call over the whole 64 KiB window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "state/state.h"
#include "scenes/effects_fixture.h"
#include "scenes/scenes.h"

namespace {

// Checks four drawing routines against a copy of the screen taken before the call. The constructor
// fills the window with a pattern and keeps it in old; a test then scripts the random draws, runs
// one routine and makes the same change to the copy by hand. The circles test instead clears the
// window and looks for lit pixels.
class ScreenEffects : public SceneTest {
protected:
    ScreenEffects()
    {
        fill_pattern();
        old = screen();
    }
    uint8_t was(int x, int y) const { return old[y * 320 + x]; }
    std::vector<uint8_t> old;
};

TEST_F(ScreenEffects, ScrollOfSilenceMovesUpFourRowsAndDrawsRow135)
{
    script(draws_for(256, {50}));
    scene_scrolling_trace();
    std::vector<uint8_t> expected = old;
    // Four rows are 4 * 320 = 1280 bytes, so 62720 bytes move up and rows 196..199 turn to colour
    // 1.
    std::memmove(expected.data(), expected.data() + 1280, 62720);
    std::memset(expected.data() + 62720, 1, 1280);
    std::memset(expected.data() + 135 * 320, 50, 320);
    EXPECT_TRUE(screen() == expected);
    EXPECT_EQ(random_draws(), 1);
}

TEST_F(ScreenEffects, RowShiftOfSilenceShiftsBySixteenWithDashesAt256)
{
    script(draws_for(56, {55}));
    scene_row_shift();
    // The last 2 * 16 = 32 columns are cleared, not just 16. At column 256 row 10 ends with the
    // dash of row 11, 11 + 55 = 66, and row 199 keeps its own, 254.
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            // Each dash covers its own row and the one above; the next row's dash wins.
            int expected = x == 256 ? (y < 199 ? y + 1 : y) + 55 : x < 288 ? was(x + 16, y) : 1;
            ASSERT_EQ(at(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(random_draws(), 201);
}

TEST_F(ScreenEffects, RowShiftMovesOnlyRowsWithLoudSamples)
{
    // Samples below 8 give no shift and level 0 (dash at 320, not drawn);
    // row 100 shifts by 5 and its level 20 puts its dash at 300.
    std::memset(array[0], 0, 1025);
    std::memset(array[1], 0, 1025);
    array[0][100] = array[1][100] = 40;
    script(draws_for(56, {9}));
    scene_row_shift();
    std::vector<uint8_t> expected = old;
    uint8_t* row = expected.data() + 100 * 320;
    std::memmove(row, row + 5, 315);
    std::memset(row + 310, 1, 10);
    // Row 101 has level 0 and draws no dash, so nothing overwrites the one in row 100.
    expected[99 * 320 + 300] = expected[100 * 320 + 300] = 100 + 9;
    EXPECT_TRUE(screen() == expected);
}

// The radius is a quarter of the sample: 128 gives 32, and 3 gives 0, which draws nothing.
TEST_F(ScreenEffects, CirclesTakeRadiusAndColourFromTheSamples)
{
    // clang-format off
    struct Case { uint8_t sample; bool drawn; } cases[] = {{128, true}, {3, false}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        std::memset(video_window(), 0, 65536);
        std::memset(array[0], c.sample, 1025);
        std::memset(array[1], c.sample, 1025);
        scene_circles();
        int lit = 0;
        for (int i = 0; i < 65536; i++)
            if (video_window()[i] != 0) {
                lit++;
                ASSERT_EQ(video_window()[i], c.sample);
            }
        EXPECT_EQ(lit > 0, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(at(100, 68), 128) << "radius 32 above the left centre";
            EXPECT_EQ(at(220, 132), 128) << "radius 32 below the right centre";
        }
    }
}

TEST_F(ScreenEffects, NoiseDotsLiftOnePixelPerColumnTwoRowsUp)
{
    std::vector<int> rows;
    for (int x = 0; x < 320; x++) rows.push_back(x == 0 ? 0 : x == 1 ? 1 : x == 319 ? 199 : (x * 13) % 200);
    script(draws_for(200, rows));
    overlay_noise_dots();
    std::vector<uint8_t> expected = old;
    for (int x = 0; x < 320; x++) {
        int y = rows[x];
        // The pixel must be copied before its source turns to colour 1. Column 2 draws row 26, so
        // its pixel goes to row 24.
        if (y >= 2) expected[(y - 2) * 320 + x] = expected[y * 320 + x];
        expected[y * 320 + x] = 1;
    }
    EXPECT_TRUE(screen() == expected) << "rows 0 and 1 only turn to colour 1; nothing wraps";
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(1, 1), 1);
}

}  // namespace
