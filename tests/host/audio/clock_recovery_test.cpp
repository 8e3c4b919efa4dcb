// Clock recovery between a producer on its own clock and the card's reads:
// the steered resampler, the learnt cushion, and the two together against
// producers whose clocks run fast and slow, on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "host/audio/clock_recovery.h"
#include "host/audio/cushion.h"
#include "host/audio/live_feed.h"
#include "host/audio/steered_resampler.h"

namespace {

constexpr double rate = 44100.0;

// A sine on both channels, from frame `first`.
std::vector<float> sine(double hz, size_t first, size_t frames)
{
    std::vector<float> v(frames * 2);
    for (size_t i = 0; i < frames; i++)
        v[i * 2] = v[i * 2 + 1] = (float)(0.5 * std::sin(2 * M_PI * hz * (double)(first + i) / rate));
    return v;
}

// The ratio swung from 0.5 % slow to 0.5 % fast and back in small blocks: the
// output stays a clean sine (no step from one block to the next), and takes
// in what the ratios ask for.
TEST(SteeredResampler, AMovingRatioMakesNoStep)
{
    SteeredResampler resampler;
    const double hz = 1000;
    std::vector<float> in = sine(hz, 0, 200000), out(220000 * 2);
    size_t used = 0, made = 0;
    for (int block = 0; used < in.size() / 4; block++) {
        double c = 0.005 * std::sin(block / 50.0);
        size_t want = 64;
        auto step = resampler.process(in.data() + used * 2, std::min<size_t>(200, in.size() / 2 - used),
                                      out.data() + made * 2, want, 1.0 + c);
        used += step.used;
        made += step.made;
    }
    // Then held at 0.4 % fast: it takes in 0.4 % more than it gives out.
    size_t used_before = 0, made_before = 0;
    for (int block = 0; used + 200 < in.size() / 2; block++) {
        if (block == 10) used_before = used, made_before = made;  // past the ramp to it
        auto step = resampler.process(in.data() + used * 2, 200, out.data() + made * 2, 64, 1.004);
        used += step.used;
        made += step.made;
    }
    EXPECT_NEAR((double)(used - used_before) / (double)(made - made_before), 1.004, 0.0002);
    // A sine of amplitude a moves at most 2 pi f a / rate between frames; a
    // step would show as a larger jump.
    double max_move = 2 * M_PI * hz * 0.5 / rate * 1.01;
    float peak = 0;
    for (size_t i = 100; i < made; i++) {
        ASSERT_LE(std::fabs(out[i * 2] - out[(i - 1) * 2]), max_move) << "at output frame " << i;
        peak = std::max(peak, std::fabs(out[i * 2]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

// A window of reads of 100 whose fill before each goes between `low` and
// `low + 200` (a lump of 200 every other read): a dip of 100 below its mean.
void lumpy_window(Cushion& cushion, size_t window, size_t low)
{
    for (size_t seen = 0; seen < window; seen += 100) cushion.note(seen % 200 == 0 ? low + 200 : low, 100);
}

TEST(Cushion, TheLargestDipAndReadOfRecentWindowsAndAMargin)
{
    const size_t window = 1000, margin = 20;
    Cushion cushion(400, 50, 2000, margin, window);
    // Right after the first window, wherever the fill stood.
    lumpy_window(cushion, window, 900);
    EXPECT_EQ(cushion.windows(), 1u);
    EXPECT_EQ(cushion.frames(), 100u + 100u + margin);
    EXPECT_DOUBLE_EQ(cushion.last_mean(), 1000.0);
    // A deeper dip raises it at once (here 270 below a mean of 370)...
    cushion.note(100, 100);
    for (size_t seen = 100; seen < window; seen += 100) cushion.note(400, 100);
    EXPECT_EQ(cushion.frames(), 270u + 100u + margin);
    // ...and it stays while that window is among the recent ones.
    for (size_t w = 1; w < Cushion::history_windows; w++) lumpy_window(cushion, window, 300);
    EXPECT_EQ(cushion.frames(), 270u + 100u + margin);
    lumpy_window(cushion, window, 300);
    EXPECT_EQ(cushion.frames(), 100u + 100u + margin);
    // A wobble of less than a read does not move it down.
    for (size_t w = 0; w < Cushion::history_windows; w++) {
        cushion.note(250, 100);
        for (size_t seen = 100; seen < window; seen += 100) cushion.note(seen % 200 == 0 ? 500 : 300, 100);
    }
    size_t wobbled = cushion.frames();
    for (size_t w = 0; w < Cushion::history_windows; w++) lumpy_window(cushion, window, 300);
    EXPECT_EQ(cushion.frames(), wobbled);
    // Running dry: at least what was missing and the margin more, at once.
    size_t before = cushion.frames();
    cushion.ran_dry(30);
    EXPECT_EQ(cushion.frames(), before + 30 + margin);
}

TEST(ClockRecovery, SettlesOnTheClocksDifference)
{
    // The fill as a ring would hold it with the reader steered by the loop.
    ClockRecovery clock(441, rate);
    double fill = 441, drift = 300e-6;
    for (int read = 0; read < 100000; read++) {  // 200 s of 2 ms reads
        double c = clock.update(fill, 88);
        fill += 88 * (drift - c);
    }
    EXPECT_NEAR(clock.correction(), drift, 2e-6);
    EXPECT_NEAR(clock.drift(), drift, 2e-6);
    EXPECT_NEAR(fill, 441, 1.0);
}

// A backlog far above the target (a lump the server delivered at once)
// saturates the correction for a while; the loop must not keep learning a
// clock difference meanwhile, or it overshoots and runs the ring dry.
TEST(ClockRecovery, ALumpIsWorkedOffWithoutOvershoot)
{
    ClockRecovery clock(441, rate);
    double fill = 441 + 0.05 * rate, drift = 200e-6, lowest = fill;
    for (int read = 0; read < 150000; read++) {  // 300 s of 2 ms reads
        double c = clock.update(fill, 88);
        fill += 88 * (drift - c);
        lowest = std::min(lowest, fill);
    }
    EXPECT_GT(lowest, 441 - 0.002 * rate) << "undershot the target by more than 2 ms";
    EXPECT_NEAR(clock.drift(), drift, 5e-6);
    EXPECT_NEAR(fill, 441, 2.0);
}

struct Drift {
    double ppm;
    double jitter_ms;  // each delivery late by up to this much
};

class LiveFeedDrift : public testing::TestWithParam<Drift> {};

// A producer delivering 10 ms fragments on a clock `ppm` fast (or slow)
// against card reads of 2 ms, for ten minutes of virtual time: the ring
// never runs dry and is never cut back, its mean fill holds near the cushion,
// the cushion stays near what the fragments need, and the correction
// settles on the clocks' difference.
TEST_P(LiveFeedDrift, FillStaysInItsBandAndNothingIsTrimmed)
{
    const Drift drift = GetParam();
    const size_t fragment = 441, cushion = 661;
    LiveFeed feed(4096, cushion);
    const double producer_rate = rate * (1 + drift.ppm * 1e-6);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> late(0, drift.jitter_ms / 1000);

    std::vector<float> out(100 * 2);
    size_t delivered = 0;
    double next_delivery = (double)fragment / producer_rate + late(rng);
    double card_frames = 0;
    const int reads = 10 * 60 * 500;
    double window_sum = 0, window_max_error_ms = 0;
    size_t window_frames = 0, lowest = SIZE_MAX, highest = 0;
    for (int r = 0; r < reads; r++) {
        double now = (double)r * 0.002;
        while (next_delivery <= now) {
            std::vector<float> block = sine(440, delivered, fragment);
            feed.ring().push(block.data(), fragment);
            delivered += fragment;
            double on_time = (double)(delivered + fragment) / producer_rate;
            next_delivery = std::max(next_delivery, on_time + late(rng));
        }
        size_t frames = (size_t)(std::floor(card_frames + 88.2) - std::floor(card_frames));
        card_frames += 88.2;
        size_t fill = feed.ring().available();
        if (r > 500) {  // past priming
            lowest = std::min(lowest, fill);
            highest = std::max(highest, fill);
        }
        size_t got = feed.read(out.data(), frames);
        if (r > 500) {
            ASSERT_EQ(got, frames) << "short read at " << now << " s";
        }
        // Past the first minute the loop has settled: each 5 s mean is near the cushion.
        if (now >= 60) {
            window_sum += (double)fill * (double)frames;
            window_frames += frames;
            if (window_frames >= 5 * 44100) {
                double mean = window_sum / (double)window_frames;
                double error_ms = (mean - feed.figures().target_fill_ms * rate / 1000) * 1000 / rate;
                window_max_error_ms = std::max(window_max_error_ms, std::fabs(error_ms));
                window_sum = 0;
                window_frames = 0;
            }
        }
    }
    FeedFigures f = feed.figures();
    EXPECT_EQ(f.frames_lost, 0u);
    EXPECT_EQ(feed.overruns(), 0u);
    EXPECT_EQ(feed.underruns(), 0u);
    EXPECT_EQ(f.frames_missing, 0u);
    EXPECT_LE(window_max_error_ms, 1.5);  // the cushion moves with late deliveries; the mean follows at 2 ms a second
    // Never dry, never near the cut-back (a read, a cushion and half the ring).
    EXPECT_GE(lowest, 88u);
    EXPECT_LE(highest, fragment + cushion + 441);
    // The cushion shrank from its start towards what a fragment needs.
    double fragment_ms = fragment * 1000 / rate;
    EXPECT_LT(f.target_fill_ms, fragment_ms + drift.jitter_ms + 4);
    EXPECT_NEAR(f.correction_ppm, drift.ppm, 20);
}

INSTANTIATE_TEST_SUITE_P(Clocks, LiveFeedDrift,
                         testing::Values(Drift{500, 0}, Drift{-500, 0}, Drift{0, 0}, Drift{500, 6}, Drift{-500, 6}),
                         [](const testing::TestParamInfo<Drift>& info) {
                             std::string name = info.param.ppm > 0 ? "Fast" : info.param.ppm < 0 ? "Slow" : "Same";
                             return name + (info.param.jitter_ms > 0 ? "Jittered" : "");
                         });

}  // namespace

namespace {

// A ring that keeps running dry by a little at the same margin: the margin
// grows (once for a dry spell of several short reads), so that the cushion
// settles higher each time; after ten minutes of half-second windows without
// one it starts to give the margin back.
TEST(Cushion, RunningDryAgainWidensTheMarginUntilLongQuiet)
{
    const size_t window = 1000, margin = 20;
    Cushion cushion(400, 50, 2000, margin, window);
    auto quiet_window = [&] {
        for (size_t seen = 0; seen < window; seen += 100) cushion.note(1000, 100);
    };
    cushion.ran_dry(10);
    cushion.ran_dry(10);  // the same spell
    EXPECT_EQ(cushion.margin(), margin + margin / 4);
    quiet_window();
    quiet_window();
    cushion.ran_dry(10);
    EXPECT_EQ(cushion.margin(), margin + 2 * (margin / 4));
    // The margin is kept above the dips: a window of a dip of 100 and reads of 100.
    lumpy_window(cushion, window, 900);
    EXPECT_EQ(cushion.frames(), 200u + margin + 2 * (margin / 4));
    for (int w = 0; w < 20; w++) {
        quiet_window();
        quiet_window();
        cushion.ran_dry(10);
    }
    EXPECT_EQ(cushion.margin(), 4 * margin) << "the margin has a ceiling";
    for (int w = 0; w < 1199; w++) quiet_window();
    EXPECT_EQ(cushion.margin(), 4 * margin);
    quiet_window();
    EXPECT_EQ(cushion.margin(), 4 * margin - margin / 4) << "ten quiet minutes give a step back";
}

}  // namespace
