// The palette effects and the beat flash, read back through the VGA's DAC,
// and the flash as a viewer sees it, from the pictures the machine presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "state/state.h"
#include "gfx/PCXDRV.h"
#include "gfx/vga.h"
#include "scenes/effects_fixture.h"
#include "scenes/scenes.h"
#include "support/recording_host.h"

namespace {

using Dac = std::array<uint8_t, 768>;

// Runs random_palette, pulse_palette and beat_flash with chosen random draws and checks that the
// DAC and saved_palette, which this function copies out for comparison, agree afterwards. Tests
// that start from a known palette load it first and then read it into saved_palette, because that
// copy has to match the DAC before an effect starts. The flash tests also check video memory for
// the blur and the clipped picture. The last test uses a recording host instead of SceneTest, so
// it sees each picture presented during the flash, with its time.
Dac saved()
{
    Dac d;
    std::memcpy(d.data(), saved_palette, 768);
    return d;
}

class Palette : public SceneTest {};

TEST_F(Palette, RandomPaletteKindsAndTheSavedCopy)
{
    // clang-format off
    struct Case { int kind; int b; int draws; } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 17, 2}, {3, 40, 2}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // DAC components are 6 bits wide, so 0xAA can never match one and a copy that was not
        // refreshed is noticed.
        std::memset(saved_palette, 0xAA, 768);
        // The first draw picks the kind out of 4; kinds 2 and 3 take a second one out of 64 for
        // their constant component. The draw count below confirms that kinds 0 and 1 take no more.
        script(c.kind < 2 ? draws_for(4, {c.kind})
                          : std::vector<int16_t>{draws_for(4, {c.kind})[0], draws_for(64, {c.b})[0]});
        int32_t before = random_draws();
        random_palette();
        EXPECT_EQ(random_draws() - before, c.draws);
        EXPECT_TRUE(saved() == dac()) << "saved_palette equals the DAC";
        for (int i = 0; c.kind > 0 && i < 256; i++) {
            // Four neighbouring entries share a level. Entry 100 has up 25 and down 38, so kind 2
            // with 17 gives (25, 38, 17) and kind 3 with 40 gives (40, 38, 25).
            int up = i / 4, down = 63 - i / 4;
            std::vector<int> expected = c.kind == 1   ? std::vector<int>{up, up, up}
                                        : c.kind == 2 ? std::vector<int>{up, down, c.b}
                                                      : std::vector<int>{c.b, down, up};
            ASSERT_EQ((std::vector<int>{dac()[i * 3], dac()[i * 3 + 1], dac()[i * 3 + 2]}), expected) << "entry " << i;
        }
        if (c.kind == 0) {
            EXPECT_EQ((std::vector<int>{dac()[192], dac()[193], dac()[194]}), (std::vector<int>{1, 31, 63}));
        }
        if (c.kind == 1) {
            EXPECT_EQ(dac()[0] + dac()[1] + dac()[2], 0);
            EXPECT_EQ(dac()[765] + dac()[766] + dac()[767], 3 * 63);
        }
    }
}

TEST_F(Palette, PulseTintsColourOneWithinItsRanges)
{
    load_cosine_palette();
    read_palette(saved_palette);
    const Dac others = dac();
    // clang-format off
    struct Case { int16_t pulse; float f2, f4, f3; int16_t draw; int r, g, b, draws; } cases[] = {
        {0, 100.0f, 100.0f, 100.0f, 32767, 0, 0, 0, 0},   // no pulse: black, no draws
        {1, 100.0f, 94.9f, 85.0f, 0, 15, 0, 0, 2},
        {1, 100.0f, 94.9f, 85.0f, 32767, 31, 0, 16, 2},
        {1, 95.0f, 95.0f, 84.9f, 0, 10, 10, 0, 2},
        {1, 100.0f, 100.0f, 100.0f, 32767, 31, 31, 31, 3},
        {1, 90.0f, 90.0f, 80.0f, 32767, 0, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f2 << " " << c.f4 << " " << c.f3 << " draw " << c.draw);
        beat_pulse = c.pulse;
        // Bins 2, 4 and 3 drive red, green and blue, from 95, 95 and 85 upward. A lit component is
        // the level minus 85 plus a draw of 0 to 16: 100 gives 15 to 31. Blue at exactly 85 with
        // draw 0 is still 0, so only the number of draws shows that it was lit.
        fft_data[0][2] = c.f2, fft_data[0][4] = c.f4, fft_data[0][3] = c.f3;
        // Three equal values cover the largest number of draws, one per component.
        std::vector<int16_t> v(3, c.draw);
        script(v);
        int32_t before = random_draws();
        pulse_palette();
        random_script(nullptr, 0);
        EXPECT_EQ(random_draws() - before, c.draws);
        EXPECT_EQ((std::vector<int>{dac()[3], dac()[4], dac()[5]}), (std::vector<int>{c.r, c.g, c.b}));
        EXPECT_TRUE(saved() == dac());
        for (int i = 0; i < 768; i++) {
            // Bytes 3 to 5 are entry 1, the only one the pulse may change.
            if (i < 3 || i > 5) {
                ASSERT_EQ(dac()[i], others[i]) << "byte " << i;
            }
        }
    }
}

class Flash : public SceneTest {
protected:
    Flash()
    {
        load_cosine_palette();
        read_palette(saved_palette);
        // The header holds the last column and row, so the picture is 170 by 106.
        pcx_header.xmax = 169;
        pcx_header.ymax = 105;
        // Each pixel is its column plus 20, from 20 to 189, so picture pixels differ from the
        // fills 1 and 7.
        for (int i = 0; i < 64000; i++) pcximage[i] = (uint8_t)(i % 170 + 20);
    }
    // colour, text y, text x, slot, picture y, picture x
    void script_flash(int slot, int py, int px)
    {
        // The values must stand in the order in which beat_flash draws them, and it takes exactly
        // six. Slot 4 is the empty one, which leaves the screen free of text.
        script({draws_for(256, {5})[0], draws_for(190, {10})[0], draws_for(200, {10})[0], draws_for(5, {slot})[0],
                draws_for(150, {py})[0], draws_for(300, {px})[0]});
    }
};

TEST_F(Flash, TwoFlashesInARowEndOnTheSamePalette)
{
    // Entry 1 gets a tint of its own and is saved again, so the flash must bring back the current
    // palette and not just the loaded one.
    set_palette_entry(1, 0, 0, 21);
    read_palette(saved_palette);
    const Dac before = saved();
    // The second flash would show it if the first had left white in saved_palette.
    for (int n = 0; n < 2; n++) {
        int32_t draws = random_draws();
        beat_flash();
        EXPECT_EQ(random_draws() - draws, 6);
        EXPECT_TRUE(dac() == before) << "flash " << n;
        EXPECT_TRUE(saved() == before);
        EXPECT_TRUE(f.machine.vga.screen_enabled());
    }
}

TEST_F(Flash, BlursAndShowsThePictureAndTheEmptySlotDrawsNothing)
{
    std::memset(video_window(), 7, 65536);  // a uniform screen stays 7 under the blur
    // These are the largest offsets the draws allow. Of the picture, 21 columns and 51 rows fit on
    // the screen, and the rest must be clipped without wrapping to the next row.
    script_flash(4, 149, 299);
    beat_flash();
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool picture = x >= 299 && y >= 149;
            int expected = picture ? pcximage[(y - 149) * 170 + (x - 299)] : 7;
            ASSERT_EQ(at(x, y), expected) << x << "," << y;
        }
}

TEST_F(Flash, AHeaderLargerThanTheBufferDrawsOnlyWhatTheBufferHolds)
{
    // This header asks for 320 by 400 = 128000 bytes, while the buffer holds 64000, exactly the
    // 200 visible rows.
    pcx_header.xmax = 319;
    pcx_header.ymax = 399;
    // Each row has its own value, from 2 to 201, so a shifted or repeated row shows.
    for (int i = 0; i < 64000; i++) pcximage[i] = (uint8_t)(i / 320 + 2);
    script_flash(4, 0, 0);
    beat_flash();
    for (int y = 0; y < 200; y++) ASSERT_EQ(at(y % 320, y), y + 2) << "row " << y;
}

// Width times height of such headers passes 2^31: it must be worked out
// without overflowing (the sanitizer build catches it), and their widths do
// not fit the drawing's, which then draws nothing.
TEST_F(Flash, AHeaderOfHugeSizesDrawsNothingAndComputesWithoutOverflow)
{
    // clang-format off
    struct Size { uint16_t xmax, ymax; } sizes[] = {{65535, 65535}, {65534, 65534}, {32767, 65535}, {40000, 60000}};
    // clang-format on
    for (auto s : sizes) {
        // Adding 1 for the width takes 32767 to 32768, beyond a signed 16-bit value, and 65535 to
        // 65536, which is 0 in 16 bits.
        pcx_header.xmax = s.xmax;
        pcx_header.ymax = s.ymax;
        std::memset(video_window(), 7, 65536);
        script_flash(4, 0, 0);
        beat_flash();
        for (int i = 0; i < 64000; i++) ASSERT_EQ(video_window()[i], 7) << s.xmax << "x" << s.ymax << " at " << i;
    }
}

// The flash as presented: white for about 100 ms, never a blank or
// half-drawn picture, then the blurred picture in the saved palette.
TEST(BeatFlashSeen, WhiteForAbout100msThenTheFinishedPicture)
{
    RecordingFixture rf;
    alloc_buffers();
    set_graphics_mode();
    uint8_t* w = video_window();
    // Blocks of 8 by 8 pixels give the blur edges to change; a uniform screen would look the same
    // afterwards.
    for (int i = 0; i < 64000; i++) w[i] = (uint8_t)((i % 320) / 8 + (i / 320) / 8 * 7);
    load_cosine_palette();
    set_palette_entry(1, 0, 0, 21);
    read_palette(saved_palette);
    pcx_header.xmax = 169;
    pcx_header.ymax = 105;
    std::memset(pcximage, 200, 64000);

    platform_loop_start();
    platform_frame_end();
    const std::vector<uint8_t> before(w, w + 64000);
    // The pictures from the setup are dropped, so the first one recorded belongs to the flash.
    rf.host.shown.clear();
    beat_flash();
    platform_frame_end();

    const auto& shown = rf.host.shown;
    ASSERT_GE(shown.size(), 2u);
    Dac white;
    white.fill(63);
    size_t n = 0;
    // Counts the leading white pictures; n then indexes the first one in another palette.
    while (n < shown.size() && shown[n].dac == white) {
        EXPECT_TRUE(shown[n].pixels == before) << "the white frames show the old picture";
        n++;
    }
    ASSERT_GE(n, 1u) << "the flash is seen white";
    ASSERT_LT(n, shown.size()) << "and ends";
    uint64_t white_us = shown[n].time_us - shown[0].time_us;
    // A change shows at the display's next refresh.
    EXPECT_GE(white_us, 100000u - VgaDevice::frame_us);
    // The start and the end of the white each show only at a refresh, so the seen length may
    // differ from 100 ms by up to one refresh, about 14.27 ms.
    EXPECT_LE(white_us, 100000u + VgaDevice::frame_us);
    for (const auto& p : shown) EXPECT_TRUE(p.enabled) << "nothing is presented with the screen off";
    EXPECT_TRUE(shown.back().dac == saved());
    // Video memory is compared as it stands after the flash. Had the first picture after the white
    // been shown before the drawing ended, it would differ.
    EXPECT_TRUE(shown[n].pixels == std::vector<uint8_t>(w, w + 64000)) << "the first picture after white is finished";
    EXPECT_FALSE(shown[n].pixels == before) << "blurred, with the picture";
}

}  // namespace
