// The spectrum frame on the shared buffers: how the bytes are read, the
// pair averaging, the scaling and the loudness counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analysis/spectrum.h"
#include "state/state.h"
#include "support/fake_host.h"

namespace {

const double pi = 3.141592653589793;

class Spectrum : public ::testing::Test {
protected:
    Spectrum() { alloc_buffers(); }
    ~Spectrum() override { free_buffers(); }

    // Both channels from one byte pattern over all 1025 entries.
    static void fill(const std::function<uint8_t(int)>& byte)
    {
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < 1025; i++) array[c][i] = byte(i);
    }

    static std::vector<float> bins(int c) { return std::vector<float>(fft_data[c], fft_data[c] + 512); }

    // Bin 0 is full; every other bin is `level` at the listed bins and about 0 elsewhere.
    static void expect_only(const std::vector<int>& at, float level, float tolerance, const std::string& what)
    {
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(fft_data[c][0], 100.0f) << what << ", channel " << c;
            for (int k = 1; k < 512; k++) {
                bool lit = std::find(at.begin(), at.end(), k) != at.end();
                ASSERT_NEAR(fft_data[c][k], lit ? level : 0.0f, tolerance) << what << ", channel " << c << " bin " << k;
            }
        }
    }

    MachineFixture f;
};

TEST_F(Spectrum, SilenceAsTheCardDeliversIt)
{
    fill([](int) { return (uint8_t)0x80; });
    compute_spectra(array[0], array[1]);
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(fft_data[c][0], 100.0f);
        for (int k = 1; k < 512; k++) ASSERT_EQ(fft_data[c][k], 0.0f) << "channel " << c << " bin " << k;
    }
    EXPECT_EQ(loud_frames, 0);
}

TEST_F(Spectrum, AlternatingBytesAndThePairAverageRule)
{
    fill([](int i) { return (uint8_t)(i % 2 ? 0xFF : 0x00); });
    // 0 and -1 average to 0: nothing but bin 0.
    compute_spectra(array[0], array[1]);
    for (int c = 0; c < 2; c++)
        for (int k = 1; k < 512; k++) ASSERT_EQ(fft_data[c][k], 0.0f) << "channel " << c << " bin " << k;
    EXPECT_EQ(fft_data[0][0], 100.0f);

    // Any value but 1 reads single samples: 0, -1, ... puts 256 into bin 256.
    for (int16_t setting : {0, 2, -1, 256}) {
        pair_average = setting;
        compute_spectra(array[0], array[1]);
        expect_only({256}, 2.0f, 1e-4f, "pair_average " + std::to_string(setting));
    }
}

TEST_F(Spectrum, BytesAreSignedAndPairsTruncateTowardZero)
{
    // Single samples 0xF0, 0x10 are -16, 16: bin 256 gets 256 * 32 / 128 = 64.
    // Read unsigned, or with 128 taken off, they would differ by 224 and fill the bin.
    pair_average = 0;
    fill([](int i) { return (uint8_t)(i % 2 ? 0x10 : 0xF0); });
    compute_spectra(array[0], array[1]);
    expect_only({256}, 64.0f, 1e-3f, "0xF0, 0x10");

    // Pairs (1, -4) average to -1, not -2 (which would give 4.0), alternating with pairs (0, 0).
    pair_average = 1;
    fill([](int i) {
        if ((i / 2) % 2) return (uint8_t)0x00;
        return (uint8_t)(i % 2 ? 0xFC : 0x01);
    });
    compute_spectra(array[0], array[1]);
    expect_only({256}, 2.0f, 1e-4f, "pairs (1, -4), (0, 0)");
}

TEST_F(Spectrum, OnlyTheSamplesOfOneFrameAreRead)
{
    // clang-format off
    struct { int16_t setting; int used; } cases[] = {{1, 1024}, {0, 512}};
    // clang-format on
    for (auto c : cases) {
        pair_average = c.setting;
        fill([](int i) { return (uint8_t)((i * 37) % 97); });
        compute_spectra(array[0], array[1]);
        auto ch0 = bins(0), ch1 = bins(1);
        for (int ch = 0; ch < 2; ch++)
            for (int i = c.used; i < 1025; i++) array[ch][i] = 0x7F;
        compute_spectra(array[0], array[1]);
        EXPECT_EQ(bins(0), ch0) << "pair_average " << c.setting;
        EXPECT_EQ(bins(1), ch1) << "pair_average " << c.setting;
    }
}

TEST_F(Spectrum, ToneOnABinGivesTwiceItsAmplitude)
{
    // 40, 0, -40, 0, ... lies exactly on bin 128; each pair holds one value.
    const int8_t cycle[] = {40, 0, -40, 0};
    fill([&](int i) { return (uint8_t)cycle[(i / 2) % 4]; });
    compute_spectra(array[0], array[1]);
    expect_only({128, 384}, 80.0f, 1e-3f, "tone on bin 128");

    // Channels are kept apart: a tone in channel 1 only.
    fill([](int) { return (uint8_t)0x80; });
    for (int i = 0; i < 1025; i++) array[1][i] = (uint8_t)cycle[(i / 2) % 4];
    compute_spectra(array[0], array[1]);
    for (int k = 1; k < 512; k++) ASSERT_EQ(fft_data[0][k], 0.0f) << "bin " << k;
    EXPECT_NEAR(fft_data[1][128], 80.0f, 1e-3f);

    // Loud enough to pass the ceiling: held at 100.
    const int8_t loud[] = {120, 0, -120, 0};
    fill([&](int i) { return (uint8_t)loud[(i / 2) % 4]; });
    compute_spectra(array[0], array[1]);
    EXPECT_EQ(fft_data[0][128], 100.0f);
    EXPECT_EQ(fft_data[1][384], 100.0f);
}

TEST_F(Spectrum, ScalingHoldsAtTheCeiling)
{
    const float raw[] = {0.0f, 64.0f, 12800.0f, 12800.01f, 1e9f, 11519.0f};
    const float scaled[] = {0.0f, 0.5f, 100.0f, 100.0f, 100.0f, 89.9921875f};
    for (int c = 0; c < 2; c++) {
        for (int k = 0; k < 512; k++) fft_data[c][k] = raw[k % 6];
    }
    scale_spectra();
    for (int c = 0; c < 2; c++)
        for (int k = 0; k < 512; k++) ASSERT_EQ(fft_data[c][k], scaled[k % 6]) << "channel " << c << " bin " << k;
}

TEST_F(Spectrum, LoudFramesCountBinOneAtNinetyOncePerCall)
{
    // Raw bin-1 magnitudes; a power of two apart from the scaled values, so
    // 90.0 and 89.99 come out exactly.
    // clang-format off
    struct { float bin1_0, bin1_1; int added; } table[] = {
        {90.0f * 128, 0.0f, 1},   {89.99f * 128, 0.0f, 0},       {0.0f, 90.0f * 128, 1},
        {0.0f, 89.99f * 128, 0},  {90.0f * 128, 90.0f * 128, 1}, {1e6f, 1e6f, 1},
        {89.99f * 128, 89.99f * 128, 0},
    };
    // clang-format on
    for (auto c : table) {
        loud_frames = 5;
        for (int ch = 0; ch < 2; ch++) std::memset(fft_data[ch], 0, 512 * sizeof(float));
        fft_data[0][1] = c.bin1_0;
        fft_data[1][1] = c.bin1_1;
        scale_spectra();
        EXPECT_EQ(loud_frames, 5 + c.added) << "bin 1 raw " << c.bin1_0 << ", " << c.bin1_1;
    }
    EXPECT_EQ(89.99f * 128 / 128.0f, 89.99f);  // the construction above is exact
}

TEST_F(Spectrum, ALoudLowToneCountsOnceForBothChannels)
{
    // Amplitude 60 on bin 1 gives about 120; amplitude 40 about 80.
    auto tone = [](double amplitude) {
        return
            [amplitude](int i) { return (uint8_t)(int8_t)std::lround(amplitude * std::cos(2 * pi * (i / 2) / 512)); };
    };
    fill(tone(60));
    for (int call = 1; call <= 3; call++) {
        compute_spectra(array[0], array[1]);
        EXPECT_EQ(loud_frames, call);
    }
    EXPECT_EQ(fft_data[0][1], 100.0f);
    EXPECT_EQ(fft_data[1][511], 100.0f);

    fill(tone(40));
    compute_spectra(array[0], array[1]);
    EXPECT_EQ(loud_frames, 3);
    EXPECT_NEAR(fft_data[0][1], 80.0f, 0.5f);

    // Channel 1 alone is enough.
    auto loud = tone(60);
    for (int i = 0; i < 1025; i++) array[1][i] = loud(i);
    compute_spectra(array[0], array[1]);
    EXPECT_EQ(loud_frames, 4);
}

// A second call in a frame may find its result still in place; whatever
// changed in between (a sample, a setting, a buffer written over) must give
// the spectra a first call would give.
TEST_F(Spectrum, ASecondCallGivesWhatAFirstCallWould)
{
    auto pattern = [](int i) { return (uint8_t)((i * 53 + i / 7) % 251); };
    auto other = [](int i) { return (uint8_t)(i * 3); };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"one sample", [] { array[1][700] ^= 0x40; }},
        {"pair_average", [] { pair_average = pair_average == 1 ? 0 : 1; }},
        {"fft_size", [] { fft_size = (int16_t)(fft_size + 1); }},
        {"a spectrum bin", [] { fft_data[0][5] = 42.0f; }},
        {"fft_rawdata", [] { fft_rawdata[3] += 1.0f; }},
        {"fft_time", [] { fft_time[0] = 0.0f; }},
    };
    auto snapshot = [] {
        std::vector<float> v(fft_data[0], fft_data[0] + 512);
        v.insert(v.end(), fft_data[1], fft_data[1] + 512);
        v.insert(v.end(), fft_rawdata, fft_rawdata + 512);
        v.insert(v.end(), fft_time, fft_time + 512);
        return v;
    };
    for (const Case& c : cases) {
        int16_t pair_setting = pair_average, size_setting = fft_size;
        // What a first call gives after the change: another frame's samples come between.
        fill(pattern);
        compute_spectra(array[0], array[1]);
        c.change();
        std::vector<uint8_t> changed0(array[0], array[0] + 1025), changed1(array[1], array[1] + 1025);
        fill(other);
        compute_spectra(array[0], array[1]);
        std::copy(changed0.begin(), changed0.end(), array[0]);
        std::copy(changed1.begin(), changed1.end(), array[1]);
        compute_spectra(array[0], array[1]);
        std::vector<float> expected = snapshot();

        pair_average = pair_setting;
        fft_size = size_setting;
        fill(pattern);
        compute_spectra(array[0], array[1]);
        c.change();
        int16_t loud_before = loud_frames;
        compute_spectra(array[0], array[1]);
        EXPECT_EQ(snapshot(), expected) << c.what;
        EXPECT_EQ(loud_frames - loud_before, fft_data[0][1] >= 90.0f || fft_data[1][1] >= 90.0f ? 1 : 0) << c.what;
        pair_average = pair_setting;
        fft_size = size_setting;
    }
}

}  // namespace
