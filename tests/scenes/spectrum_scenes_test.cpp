// The spectrum scenes, checked pixel by pixel against the spectra that each
// call computed: the bars, the climbing peaks, the fan, the spectrogram and
// the level meters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/spectrum.h"
#include "core/scripted_draws.h"
#include "state/state.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "scenes/tone_frames.h"
#include "support/fake_host.h"

namespace {

// Runs one spectrum routine at a time and predicts its pixels from fft_data. The tests put samples
// into array; the scenes compute the spectra from them and draw, so fft_data is read after the
// call to work out rows, columns and colours. The climbing peaks take fft_data as it stands, so it
// is filled before that call. The fixture resets the state and clears the screen to colour 7,
// which the expectations use for pixels left alone.
class SpectrumScenes : public ::testing::Test {
protected:
    SpectrumScenes()
    {
        alloc_buffers();
        reset_spectrum_state();
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < 512; i++) fft_data[c][i] = 0.0f;
        clear_screen(7);
    }
    ~SpectrumScenes() override { free_buffers(); }

    static uint8_t at(int x, int y) { return video_window()[y * 320 + x]; }
    static int t(float v) { return (int)v; }

    MachineFixture f;
};

// Some bins full, some in between, the rest empty.
const std::vector<std::pair<int, double>> mixed_tones = {{3, 60}, {7, 20}, {20, 31}, {101, 12}, {150, 45}};

TEST_F(SpectrumScenes, BarsFillTheLowerHalfInTheirBinColourUpToTheValue)
{
    // The silent second frame shows that the scene also repaints what the first one drew, since
    // the shrunken bars must leave colour 1 above them.
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame == 0 ? "tones" : "silence after the tones");
        if (frame == 0) tone_frames(mixed_tones);
        else
            for (int c = 0; c < 2; c++) std::memset(array[c], 128, 1025);
        scene_spectrum_bars();
        if (frame == 0) {
            ASSERT_EQ(fft_data[0][3], 100.0f);
        }
        for (int c = 0; c < 2; c++) {
            for (int i = 1; i < 160; i++) {
                // A full bar of 100 has its top at 199 - 100 = 99, so row 99 is colour 1 and rows
                // 100..199 hold the bin number.
                int x = i + 160 * c, top = t(199.0f - fft_data[c][i]);
                for (int y = 0; y < 99; y++) ASSERT_EQ(at(x, y), 7) << "the upper half, column " << x;
                for (int y = 99; y <= 199; y++) ASSERT_EQ(at(x, y), y <= top ? 1 : i) << x << ", " << y;
            }
            for (int y = 0; y < 200; y++) ASSERT_EQ(at(160 * c, y), 7) << "bin 0 is not shown";
        }
    }
    EXPECT_EQ(at(3, 199), 1) << "a bar of 0 is erased to its last pixel";
}

// The rise grows by an eighth each frame, and restarts at the bar's height when it was 0 or has
// reached the old base. The new dot goes to row 199 - value - rise in colour value + rise, both
// truncated. In the first case 80 grows to 90, still below 100, so the row is 199 - 30 - 90 = 79
// and the colour 120.
TEST_F(SpectrumScenes, ClimbingPeaksGrowByAnEighthAndRestartOncePastTheBarTop)
{
    // clang-format off
    struct Case {
        float base, rise, value;
        float rise_after;
        int row;  // of the new dot; -1 off the screen
        int colour;
    } cases[] = {
        {100.0f, 80.0f, 30.0f, 90.0f, 79, 120},
        {90.0f, 80.0f, 30.0f, 30.0f, 139, 60},        // grown to exactly the bar top: restarts
        {90.0f, 79.0f, 30.0f, 88.875f, 80, 118},      // just below it: climbs on
        {150.0f, 0.0f, 0.0f, 0.0f, 199, 0},           // a height of 0 restarts every frame
        {150.0f, 0.0f, 25.0f, 25.0f, 149, 50},        // starting as far above as the bar is high
        {120.0f, 100.0f, 50.0f, 112.5f, 36, 162},
        {199.0f, 170.0f, 100.0f, 191.25f, -1, 0},     // the bar rose: above the screen for a frame
        {99.0f, 191.25f, 100.0f, 100.0f, -1, 0},      //   and restarts in the next
        {40.0f, 30.0f, 20.0f, 33.75f, 145, 53},
    };
    // clang-format on
    const int n = (int)std::size(cases);
    // Channel 1 is shifted by four cases so that the same bin has a different case in each
    // channel, which tells their arrays apart.
    auto case_of = [&](int channel, int i) -> const Case& { return cases[(i + 4 * channel) % n]; };
    float* base[2] = {peak_base_0, peak_base_1};
    float* rise[2] = {peak_rise_0, peak_rise_1};
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 160; i++) {
            base[c][i] = case_of(c, i).base;
            rise[c][i] = case_of(c, i).rise;
            fft_data[c][i] = case_of(c, i).value;
        }
    overlay_climbing_peaks();
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 160; i++) {
            const Case& k = case_of(c, i);
            int x = i + 160 * c;
            SCOPED_TRACE("channel " + std::to_string(c) + ", bin " + std::to_string(i));
            ASSERT_EQ(rise[c][i], k.rise_after);
            ASSERT_EQ(base[c][i], 199.0f - k.value);
            // The old dot is erased where the stored base and rise put it, 100 - 80 = 20 in the
            // first case. For 99 - 191.25 that lies above the screen and nothing is erased.
            int erased = t(k.base - k.rise);
            for (int y = 0; y < 200; y++) {
                int want = y == k.row ? k.colour : (y == erased ? 1 : 7);
                ASSERT_EQ(at(x, y), want) << "row " << y;
            }
        }
}

TEST_F(SpectrumScenes, ClimbingPeaksFirstCallErasesRowZeroAndHidesBinZero)
{
    for (int c = 0; c < 2; c++) std::memset(array[c], 128, 1025);
    compute_spectra(array[0], array[1]);  // every bin 0 but bin 0 at 100
    overlay_climbing_peaks();
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(at(x, 0), 1) << x;
        bool bin_0 = x % 160 == 0;
        ASSERT_EQ(at(x, 199), bin_0 ? 7 : 0) << x;
    }
    EXPECT_EQ(peak_rise_0[0], 100.0f);
    EXPECT_EQ(peak_base_0[0], 99.0f);  // its dot sits at row -1
}

// The scene must erase from the old fft_data before it computes new spectra into it; the values
// set here by hand stand for the previous frame. Left ray 1 ended at row 200 - 2 * 89 = 22, so
// (20, 22) must be colour 1 afterwards.
TEST_F(SpectrumScenes, FanErasesTheRaysOfTheSpectraItStillHolds)
{
    // Old rays high up, new ones low, so that no new ray crosses an old end;
    // the new ones fall from ray to ray, so that none crosses another's end.
    for (int i = 1; i <= 9; i++) {
        fft_data[0][i] = 90.0f - i;
        fft_data[1][i] = 80.0f + i;
    }
    std::vector<std::pair<int, double>> quiet;
    for (int i = 1; i <= 9; i++) quiet.push_back({i, 8.0 - i / 2.0});
    tone_frames(quiet);
    scene_spectrum_fan();
    for (int i = 1; i <= 9; i++) {
        SCOPED_TRACE("ray " + std::to_string(i));
        EXPECT_EQ(at(10 * i + 10, t(200.0f - 2.0f * (90.0f - i))), 1);
        EXPECT_EQ(at(309 - 10 * i, t(200.0f - 2.0f * (80.0f + i))), 1);
        float v0 = fft_data[0][i], v1 = fft_data[1][i];
        ASSERT_GT(v0, 2.0f);
        ASSERT_LT(v0, 20.0f);
        EXPECT_EQ(at(10 * i + 10, t(200.0f - 2.0f * v0)), t(2.0f * v0));
        EXPECT_EQ(at(309 - 10 * i, t(200.0f - 2.0f * v1)), t(2.0f * v1));
    }
    EXPECT_EQ(at(1, 199), t(2.0f * fft_data[0][9])) << "all left rays start at (1, 199)";
    EXPECT_EQ(at(318, 199), t(2.0f * fft_data[1][9]));
    EXPECT_EQ(at(0, 199), 7);
    EXPECT_EQ(at(319, 199), 7);
    // Ray 9 ends at column 100 on the left and 309 - 90 = 219 on the right, the innermost columns
    // of the two fans.
    for (int y = 0; y < 200; y++)
        for (int x = 101; x < 219; x++) ASSERT_EQ(at(x, y), 7) << "between the fans " << x << ", " << y;
}

// The raw colours a spectrogram column gets from the spectra.
std::vector<int> raw_column()
{
    // Valid only after the scene has run, since it reads the spectra computed there. Rows 0..98
    // show channel 0 and rows 101..199 channel 1, each from bin 200 down to bin 4 in steps of two.
    // Rows 99 and 100 have no bin and keep -1.
    std::vector<int> raw(200, -1);
    for (int i = 0; i <= 98; i++) {
        raw[i] = (int)(2.0f * fft_data[0][200 - 2 * i] + 1.0f);
        raw[i + 101] = (int)(2.0f * fft_data[1][200 - 2 * i] + 1.0f);
    }
    return raw;
}

const std::vector<std::pair<int, double>> spectrogram_tones = {{4, 28},   {60, 18},  {62, 18},
                                                               {120, 22}, {200, 25}, {140, 10}};

TEST_F(SpectrumScenes, SpectrogramColumnLeavesRowNinetyNineBlackAndRowOneHundredAlone)
{
    tone_frames(spectrogram_tones);
    spectrogram_column = 50;
    scene_spectrogram(0);
    std::vector<int> raw = raw_column();
    for (int y = 0; y < 200; y++) {
        int want = y == 99 ? 0 : (y == 100 ? 7 : raw[y]);
        ASSERT_EQ(at(50, y), want) << "row " << y;
        ASSERT_EQ(at(49, y), 7);
        ASSERT_EQ(at(51, y), 7);
    }
    EXPECT_EQ(at(50, 0), (int)(2.0f * fft_data[0][200] + 1.0f)) << "row 0 shows bin 200";
    EXPECT_GT(at(50, 0), 1);
    EXPECT_EQ(at(50, 98), (int)(2.0f * fft_data[0][4] + 1.0f)) << "row 98 shows bin 4";
    EXPECT_GT(at(50, 98), 1);
    EXPECT_EQ(spectrogram_column, 51);
}

TEST_F(SpectrumScenes, SpectrogramSmoothsInPlaceFromTopToBottom)
{
    tone_frames(spectrogram_tones);
    spectrogram_column = 10;
    scene_spectrogram(1);
    std::vector<int> raw = raw_column();
    std::vector<int> want = raw, unsmoothed_above = raw;
    want[99] = 0;
    for (int i = 1; i <= 97; i++) {
        // Each row averages the smoothed row above with the raw rows at and below it. Raw colours
        // 61, 1, 1, 1 give (61 + 1 + 1) / 3 = 21, then (21 + 1 + 1) / 3 = 7, where raw rows alone
        // would give 1.
        want[i] = (want[i - 1] + raw[i] + raw[i + 1]) / 3;
        want[i + 101] = (want[i + 100] + raw[i + 101] + raw[i + 102]) / 3;
        unsmoothed_above[i] = (raw[i - 1] + raw[i] + raw[i + 1]) / 3;
    }
    ASSERT_NE(want[2], unsmoothed_above[2]) << "the tones must tell the two smoothings apart";
    for (int y = 0; y < 200; y++) {
        if (y == 100) continue;
        ASSERT_EQ(at(10, y), want[y]) << "row " << y;
    }
    EXPECT_EQ(at(10, 100), 7);
    for (int y : {0, 98, 101, 199}) EXPECT_EQ(at(10, y), raw[y]) << "row " << y << " keeps its raw colour";
}

TEST_F(SpectrumScenes, SpectrogramWrapsFromTheLastColumnToTheFirst)
{
    for (int c = 0; c < 2; c++) std::memset(array[c], 128, 1025);
    spectrogram_column = 318;
    // The counter advances after the drawing, so this call paints column 318 and the next one
    // column 319.
    scene_spectrogram(0);
    EXPECT_EQ(spectrogram_column, 319);
    scene_spectrogram(0);
    EXPECT_EQ(spectrogram_column, 0);
    EXPECT_EQ(at(319, 99), 0);
    EXPECT_EQ(at(319, 0), 1) << "an empty bin is colour 1";
    scene_spectrogram(0);
    EXPECT_EQ(spectrogram_column, 1);
    EXPECT_EQ(at(0, 99), 0);
}

TEST_F(SpectrumScenes, LevelMetersInterleaveAndTheBarsReachInFromBothEdges)
{
    // The loudness is the distance of the samples from 127: 147 gives 20, 27 gives 100 and 0 gives
    // 127.
    struct Case {
        uint8_t every_third_0, every_third_1;
        int loud_0, loud_1;
    } cases[] = {{147, 27, 20, 100}, {128, 0, 1, 127}, {255, 127, 128, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE("loudness " + std::to_string(k.loud_0) + ", " + std::to_string(k.loud_1));
        clear_screen(7);
        tone_frames(mixed_tones);
        // Only samples 0, 3, .. 93 are replaced; the ones between them keep the tones, so the
        // spectrum bars still have something to show.
        for (int j = 0; j < 32; j++) {
            array[0][3 * j] = k.every_third_0;
            array[1][3 * j] = k.every_third_1;
        }
        scene_level_meters();
        for (int x = 0; x < 320; x++) {
            int want = 7;
            // Each channel has 128 ticks, channel 0 counted from the left edge and channel 1 from
            // the right. Loudness 20 lights ticks 0..20, columns 0..40; loudness 100 on the right
            // lights the odd columns 119..319.
            if (x % 2 == 0 && x <= 254) want = x / 2 <= k.loud_0 ? x : 1;
            if (x % 2 == 1 && x >= 65) want = (319 - x) / 2 <= k.loud_1 ? 319 - x : 1;
            for (int y = 10; y <= 20; y++) ASSERT_EQ(at(x, y), want) << "meter column " << x << ", row " << y;
            for (int y : {0, 9, 21, 25, 196, 199}) ASSERT_EQ(at(x, y), 7) << x << ", " << y;
        }
        EXPECT_EQ(at(0, 15), 0) << "the first tick is always lit, in colour 0";
        // Without both extremes in the data, the pixel loop would pass without having tested a bar
        // of no width or one of 100.
        int empty = 0, full = 0;
        for (int i = 1; i <= 170; i++) {
            empty += fft_data[0][i] < 1.0f;
            full += fft_data[0][i] == 100.0f;
        }
        ASSERT_GT(empty, 0) << "some bar of 0, erased with its column 0";
        ASSERT_GT(full, 0) << "some full bar";
        for (int i = 1; i <= 170; i++) {
            int y = i + 25;
            float m0 = fft_data[0][i], m1 = fft_data[1][i];
            // Values of 100 fill columns 0..99 on the left and 221..319 on the right, leaving
            // columns 100 and 220 in colour 1.
            int end_0 = t(m0), start_1 = t(320.0f - m1);
            for (int x = 0; x < 320; x++) {
                int want = 7;
                if (x < end_0) want = t(2.0f * m0 + 16.0f);
                else if (x <= 100) want = 1;
                if (x > start_1) want = t(2.0f * m1 + 16.0f);
                else if (x >= 220) want = 1;
                ASSERT_EQ(at(x, y), want) << "bin " << i << ", column " << x;
            }
        }
    }
}

}  // namespace
