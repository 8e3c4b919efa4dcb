// Comets, waterfall and peak matrix: the rules that a picture hides.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "state/state.h"
#include "gfx/draw.h"
#include "scenes/effects_fixture.h"
#include "scenes/scenes.h"

namespace {

// Runs the comet, waterfall and peak matrix scenes frame by frame and checks the state they carry
// from one call to the next: comet positions and tails, the rows of p_array, and the levels, holds
// and timers of the matrix. Each test seeds that state and the samples first, since a scene call
// both draws from it and advances it. To find leftovers, the last picture is compared with what
// the final state alone accounts for. SceneTest provides the background, colour 1.
class Comets : public SceneTest {
protected:
    Comets()
    {
        for (int i = 1; i <= 9; i++) {
            peak_base_0[i] = peak_base_1[i] = 300.0f;  // out of the way of the bars
            trail_0[i] = trail_1[i] = 10.0f;
        }
    }
};

TEST_F(Comets, AtXZeroNeverMovesAndKeepsItsTail)
{
    // A frame multiplies x by 17/16, so 0 stays 0 and the restart at the right edge is never
    // reached, even over 60 frames.
    peak_base_0[3] = 0.0f;
    trail_0[3] = 20.0f;
    for (int frame = 0; frame < 60; frame++) scene_comets();
    EXPECT_EQ(peak_base_0[3], 0.0f);
    EXPECT_EQ(trail_0[3], 20.0f);
    EXPECT_EQ(at(0, 79), 129) << "head at (0, 99 - 20) in the tail colour";
    EXPECT_EQ(at(319, 67), 129);
}

TEST_F(Comets, RestartFromSixteenEveryFiftyFrames)
{
    // The position is sample / 8 and the tail sample / 4: 128 gives 16 and 32, 200 gives 25 and
    // 50.
    std::memset(array[0], 128, 1025);  // x 16, height 32
    std::memset(array[1], 200, 1025);  // x 25, depth 50
    // Starting at the edge makes frame 0 a restart for both comets, which fixes the phase of the
    // frame numbers below.
    peak_base_0[1] = peak_base_1[1] = 319.0f;

    std::vector<int> upper_restarts;
    float before = 0;
    for (int frame = 0; frame < 160; frame++) {
        before = peak_base_0[1];
        scene_comets();
        // A restart sets 16 and moves on in the same frame, giving exactly 17. Later positions
        // only grow, so 17 marks restarts alone.
        if (peak_base_0[1] == 17.0f) {
            upper_restarts.push_back(frame);
            EXPECT_GE(before, 319.0f) << "drawn once past the edge before restarting";
            EXPECT_EQ(trail_0[1], 32.0f);
        }
        if (frame == 0) {
            EXPECT_EQ(peak_base_1[1], 25.0f * 17 / 16) << "the lower comet restarts from its own channel";
            EXPECT_EQ(trail_1[1], 50.0f);
            EXPECT_EQ(at(17, 67), 129) << "upper head (17, 99 - 32)";
            // The position 25 x 17 / 16 = 26.56 is truncated to column 26.
            EXPECT_EQ(at(26, 151), 129) << "lower head (26, 50 + 101)";
        }
    }
    // After the restart at frame 0, frame 48 reaches about 312 and frame 49 about 332, past 319,
    // so frame 50 restarts.
    EXPECT_EQ(upper_restarts, (std::vector<int>{0, 50, 100, 150}));
}

TEST_F(Comets, ShortBarsCoverTheirRowsAndZeroLeavesNoBarPixel)
{
    // clang-format off
    struct Case { uint8_t sample; int a; } cases[] = {{0, 0}, {3, 0}, {4, 1}, {130, 32}, {255, 63}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        // With 7 as the fill, a row the scene leaves alone differs from one it paints in
        // background colour 1.
        std::memset(video_window(), 7, 65536);
        // Every frame moves the comets, so they are put back each time to keep tails off column 2.
        for (int i = 1; i <= 9; i++) peak_base_0[i] = peak_base_1[i] = 100.0f;
        array[0][2] = c.sample;  // column 2 of bar i = 1
        array[1][2] = c.sample;
        scene_comets();
        // The height is sample / 4: 3 gives no pixel, 4 gives row 99 only, and 255 gives 63 rows,
        // from 37 to 99.
        for (int y = 35; y <= 99; y++) EXPECT_EQ(at(2, y), y >= 100 - c.a ? 128 : 1) << "upper row " << y;
        for (int y = 101; y <= 165; y++) EXPECT_EQ(at(2, y), y <= c.a + 100 ? 128 : 1) << "lower row " << y;
    }
}

TEST_F(Comets, EraseRemovesTheLastFramesTails)
{
    // The comet starting at 270 reaches about 324 after three frames, so the seven frames include
    // restarts as well as plain moves.
    for (int i = 1; i <= 9; i++) peak_base_0[i] = peak_base_1[i] = (float)(30 * i);
    for (int frame = 0; frame < 7; frame++) scene_comets();
    // Whatever is left in the tail colour lies on this frame's lines (a later
    // comet's erase may cut into an earlier comet's new line).
    std::vector<uint8_t> shown = screen();
    std::memset(video_window(), 1, 65536);
    for (int i = 1; i <= 9; i++) {
        draw_line((int16_t)peak_base_0[i], (int16_t)(99 - trail_0[i]), 319, 67, 129);
        draw_line((int16_t)peak_base_1[i], (int16_t)(trail_1[i] + 101), 319, 133, 129);
    }
    int tail_pixels = 0;
    for (int i = 0; i < 64000; i++) {
        if (shown[i] != 129) continue;
        tail_pixels++;
        ASSERT_EQ(video_window()[i], 129) << "left over at " << i % 320 << "," << i / 320;
    }
    // Without any tail pixels the loop above would pass without checking anything.
    EXPECT_GT(tail_pixels, 1000);
}

class Waterfall : public SceneTest {};

TEST_F(Waterfall, FrontRowValue82LandsOnRowZeroAnd83IsDropped)
{
    waterfall_lines = 0;
    for (int r = 0; r < 12; r++) std::memset(p_array[r], 0, 32);
    // The scene shifts the rows before drawing, so values written to row 0 appear as the front
    // row, row 1. Its entries are 9 columns apart from column 16, which puts entry 1 at column 25
    // and entry 2 at column 34.
    p_array[0][0] = 82;
    p_array[0][1] = 83;
    scene_waterfall();  // row 0 becomes row 1 and is drawn
    EXPECT_EQ(at(16, 0), 191);
    // The whole column is searched, so a point that wrapped or was clamped to another row would be
    // found too.
    for (int y = 0; y < 200; y++) EXPECT_NE(at(25, y), 191) << "row " << y;
    EXPECT_EQ(at(34, 184), 191) << "a value of 0 lies on the front baseline";
    EXPECT_EQ(at(144, 56), 183) << "back row starts at column 144, baseline 56";
}

TEST_F(Waterfall, NewRowFromSpectrumOrSamples)
{
    // clang-format off
    struct Case { uint8_t from_spectrum, s0, s1; float f0, f1; uint8_t expected; } cases[] = {
        {1, 0, 0, 40.0f, 41.0f, 40},    {1, 0, 0, 100.0f, 100.0f, 100},
        {0, 0, 0, 0, 0, 127},           {0, 255, 255, 0, 0, 128},
        {0, 127, 128, 0, 0, 0},         {0, 128, 129, 0, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Both sources average the two channels and truncate: bins 40 and 41 give 40. Samples then
        // give their distance from 127: 127 and 128 average to 127 and give 0, while 128 and 129
        // average to 128 and give 1.
        waterfall_from_spectrum = c.from_spectrum;
        for (int j = 0; j < 32; j++) {
            // Unlike the cube, this scene uses the bins as it finds them, so they can be set
            // directly. Entry j reads bin 4j + 1 or sample 3j.
            fft_data[0][4 * j + 1] = c.f0;
            fft_data[1][4 * j + 1] = c.f1;
            array[0][3 * j] = c.s0;
            array[1][3 * j] = c.s1;
        }
        std::memset(p_array[0], 0xEE, 32);
        scene_waterfall();
        for (int j = 0; j < 32; j++) ASSERT_EQ(p_array[0][j], c.expected) << "entry " << j;
        EXPECT_EQ(p_array[1][0], 0xEE) << "the old row 0 moved to row 1";
    }
}

TEST_F(Waterfall, EachStyleErasesExactlyWhatItDrew)
{
    for (uint8_t style : {1, 0}) {
        SCOPED_TRACE(style);
        waterfall_lines = style;
        waterfall_from_spectrum = 0;
        std::memset(video_window(), 1, 65536);
        for (int r = 0; r < 12; r++) std::memset(p_array[r], 0, 32);
        scene_waterfall();
        // Fourteen frames exceed the twelve stored rows, so all the zero rows have been pushed out
        // by the end.
        for (int frame = 0; frame < 14; frame++) {
            for (int i = 0; i < 1025; i++) array[0][i] = (uint8_t)((i * 37 + frame * 91) % 256);
            scene_waterfall();
        }
        std::vector<uint8_t> shown = screen();
        // The same rows drawn on a clean screen must give the same picture.
        std::memset(video_window(), 1, 65536);
        // Moving the rows down by one cancels the shift the next call makes, so it draws the same
        // rows again. Going upward reads each row before it is overwritten.
        for (int r = 0; r <= 10; r++) std::memcpy(p_array[r], p_array[r + 1], 32);
        scene_waterfall();
        EXPECT_TRUE(shown == screen());
    }
}

class PeakMatrix : public SceneTest {
protected:
    static void noise_input()
    {
        uint32_t s = 12345;
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < 1025; i++) {
                // The fixed seed gives the same noise on every run. The top byte is taken because
                // the low bits of such a generator repeat after few steps.
                s = s * 1103515245u + 12345u;
                array[c][i] = (uint8_t)(s >> 24);
            }
    }
};

TEST_F(PeakMatrix, HoldDropsByTwoEveryNineFramesAndStopsAtZero)
{
    for (int i = 0; i < 32; i++) std::memset(sf_array_hold[i], 5, 32);
    std::vector<int> seen;
    for (int frame = 1; frame <= 40; frame++) {
        scene_peak_matrix();  // silence: every level 0
        seen.push_back(sf_array_hold[7][20]);
        for (int i = 0; i < 32; i++)
            for (int j = 0; j < 32; j++) ASSERT_EQ(sf_array_hold[i][j], sf_array_hold[7][20]);
    }
    std::vector<int> expected;
    // A drop comes on every ninth count of the timer: 5, 3, 1, and then 0, since 1 - 2 must not
    // wrap to 255. These frame numbers require timers that start at 0.
    for (int frame = 1; frame <= 40; frame++) expected.push_back(frame < 9 ? 5 : frame < 18 ? 3 : frame < 27 ? 1 : 0);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sf_array_hold_timer[0][0], 40 % 9);
}

TEST_F(PeakMatrix, AnUpdateRaisesTheHoldToALouderLevel)
{
    noise_input();
    for (int i = 0; i < 32; i++) {
        std::memset(sf_array_hold[i], 0, 32);
        // A timer at 8 reaches its ninth count in this frame and updates the hold; one at 3 only
        // moves to 4. The checkerboard tests both kinds side by side.
        for (int j = 0; j < 32; j++) sf_array_hold_timer[i][j] = (uint8_t)((i + j) % 2 ? 8 : 3);
    }
    scene_peak_matrix();
    int raised = 0;
    for (int i = 0; i < 32; i++)
        for (int j = 0; j < 32; j++) {
            if ((i + j) % 2) {
                ASSERT_EQ(sf_array_hold[i][j], sf_array[i][j]) << i << "," << j;
                ASSERT_EQ(sf_array_hold_timer[i][j], 0);
                raised += sf_array[i][j] > 0;
            } else {
                ASSERT_EQ(sf_array_hold[i][j], 0);
                ASSERT_EQ(sf_array_hold_timer[i][j], 4);
            }
        }
    EXPECT_GT(raised, 100) << "noise gives most cells a level";
}

TEST_F(PeakMatrix, HoldsOffKeepTheirValuesAndAreNotDrawn)
{
    peak_hold_on = 0;
    for (int i = 0; i < 32; i++) {
        std::memset(sf_array_hold[i], 60, 32);
        // At 8 the timers would be due in this frame, so a hold that were still handled would show
        // at once.
        std::memset(sf_array_hold_timer[i], 8, 32);
    }
    std::memset(video_window(), 7, 65536);
    scene_peak_matrix();
    for (int i = 0; i < 32; i++)
        for (int j = 0; j < 32; j++) {
            ASSERT_EQ(sf_array_hold[i][j], 60);
            ASSERT_EQ(sf_array_hold_timer[i][j], 8);
            // Rows 0 and 1 would share their hold rows with level dots of rows 30 and 31.
            if (i >= 2) {
                // Row 0's holds would lie at y = 184 - 60 = 124, which is also the baseline of row
                // 30 (184 - 2 * 30). The columns coincide as well, because 4 * 30 = 5 * 24.
                ASSERT_EQ(at(16 + 4 * i + 5 * j, 184 - 2 * i - 60), 7);
            }
        }
}

TEST_F(PeakMatrix, OnlyThisFramesDotsRemain)
{
    for (int i = 0; i < 32; i++) std::memset(sf_array[i], 0, 32);
    noise_input();
    for (int frame = 0; frame < 12; frame++) {
        if (frame == 9) {  // quiet again: the loud dots must go
            std::memset(array[0], 128, 1025);
            std::memset(array[1], 128, 1025);
        }
        scene_peak_matrix();
    }
    std::vector<bool> dot(64000, false);
    for (int i = 0; i < 32; i++)
        for (int j = 0; j < 32; j++) {
            int x = 16 + 4 * i + 5 * j, b = 184 - 2 * i;
            // The final levels and holds say where dots may be. Cells can overlap, so only pixels
            // that belong to no cell are checked.
            dot[(b - sf_array[i][j]) * 320 + x] = true;
            dot[(b - sf_array_hold[i][j]) * 320 + x] = true;
        }
    for (int p = 0; p < 64000; p++) {
        if (!dot[p]) {
            ASSERT_EQ(video_window()[p], 1) << "left over at " << p % 320 << "," << p / 320;
        }
    }
}

}  // namespace
