// A 1000 Hz tone through the card, the driver and the frame's sample read
// lands on the spectrum bin of each model's real sample rate.
#include <gtest/gtest.h>

#include "analysis/spectrum.h"
#include "capture/SBDRV.h"
#include "capture/card_fixture.h"
#include "core/entry.h"
#include "state/state.h"

namespace {

int peak_bin(const float* spectrum)
{
    int best = 1;
    for (int k = 2; k <= 256; k++)
        if (spectrum[k] > spectrum[best]) best = k;
    return best;
}

// The card set up as the start-up does, recording for 200 ms, and one frame read.
void capture_one_frame()
{
    alloc_buffers();
    ASSERT_EQ(find_sb(), 1);
    sb_rate = 44100;
    ASSERT_EQ(sbinit(0), 1);
    sb_stereo = 1;
    sb_start_transfer();
    dos_delay(200);
    acquire_samples();
}

TEST(Tone, SpectraPeakWhereTheModelsRatePutsTheTone)
{
    // Stereo at 44100 Hz gives each channel 44100 samples a second; mono at
    // 45454 Hz gives each channel every other sample. Pairs are averaged, so
    // a bin is (rate per channel / 2) / 512 Hz wide.
    struct Case {
        CardModel model;
        double channel_rate;
    } cases[] = {{CardModel::sb16, 44100.0}, {CardModel::sbpro, 1e6 / 22 / 2}, {CardModel::sb2, 1e6 / 22 / 2}};
    for (auto c : cases) {
        CardFixture f(card_config(c.model), tone_wave(1000, 0.5f));
        capture_one_frame();
        if (::testing::Test::HasFatalFailure()) return;
        compute_spectra(array[0], array[1]);
        int expected = (int)std::lround(1000.0 * 512 / (c.channel_rate / 2));
        EXPECT_EQ(peak_bin(fft_data[0]), expected) << (int)c.model;
        EXPECT_EQ(peak_bin(fft_data[1]), expected) << (int)c.model;
        EXPECT_GT(fft_data[0][expected], 50.0f);
        free_buffers();
    }
}

TEST(Tone, SilenceGivesSpectraThatAreZeroOutsideBinZero)
{
    for (CardModel model : {CardModel::sb16, CardModel::sbpro, CardModel::sb2}) {
        CardFixture f(card_config(model), constant_wave(0.0f, 0.0f));
        capture_one_frame();
        if (::testing::Test::HasFatalFailure()) return;
        for (int i = 0; i < 1024; i++) {
            ASSERT_EQ(array[0][i], 128) << i;
            ASSERT_EQ(array[1][i], 128) << i;
        }
        int16_t loud_before = loud_frames;
        compute_spectra(array[0], array[1]);
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(fft_data[c][0], 100.0f);
            for (int k = 1; k < 512; k++) ASSERT_EQ(fft_data[c][k], 0.0f) << "channel " << c << " bin " << k;
        }
        EXPECT_EQ(loud_frames, loud_before);
        free_buffers();
    }
}

}  // namespace
