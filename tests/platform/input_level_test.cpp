// The card's line-in level, fixed and automatic, as the sound it gives.
#include "platform/input_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Both channels of input frame n, at 44100 a second.
using Signal = std::function<float(double t)>;

// A song of about -14 dB RMS: a drum every half second under two tones.
float song(double t)
{
    double beat = std::fmod(t, 0.5);
    double drum = beat < 0.15 ? std::sin(2 * M_PI * 50 * beat) * std::exp(-beat * 20) : 0.0;
    return (float)(0.45 * drum + 0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 1250 * t));
}

float db_down(double db) { return (float)std::pow(10.0, -db / 20); }

// The level applied to `seconds` of the signal in reads of 1000 frames; for
// each 10 ms of it the level reached and the output's power in dB.
struct Heard {
    std::vector<double> level_db, out_db;
    double level_at(double t) const { return level_db.at((size_t)(t * 100)); }
    double out_at(double t) const { return out_db.at((size_t)(t * 100)); }
    // The output's loudness over [from, to) s.
    double loudness(double from, double to) const
    {
        double sum = 0;
        for (size_t i = (size_t)(from * 100); i < (size_t)(to * 100); i++) sum += std::pow(10.0, out_db[i] / 10);
        return 10 * std::log10(sum / ((to - from) * 100));
    }
};

Heard hear(InputLevel& level, const Signal& signal, double seconds)
{
    Heard h;
    std::vector<float> block(441 * 2);
    for (size_t b = 0; b < (size_t)(seconds * 100); b++) {
        for (size_t i = 0; i < 441; i++) block[i * 2] = block[i * 2 + 1] = signal((double)(b * 441 + i) / 44100);
        level.apply(block.data(), 441);
        double power = 0;
        for (float v : block) power += (double)v * v;
        h.level_db.push_back(level.db());
        h.out_db.push_back(10 * std::log10(power / 882 + 1e-30));
    }
    return h;
}

TEST(InputLevel, AFixedLevelScalesAndZeroLeavesTheSamplesAsTheyAre)
{
    // clang-format off
    struct Case { double asked, db; float factor; } cases[] = {
        {0, 0, 1.0f}, {20 * std::log10(2.0), 6.0206, 2.0f}, {-20, -20, 0.1f}, {26, 26, 19.9526f},
        {55, 40, 100.0f}, {-31, -20, 0.1f},  // clamped to the mixer's range
    };
    // clang-format on
    const float odd[] = {0.1f, -0.3f, 1e-8f, -1.0f, 0.99999994f, 0.123456789f};
    for (auto& c : cases) {
        InputLevel level;
        level.set_db(c.asked);
        EXPECT_NEAR(level.db(), c.db, 1e-4);
        float samples[6];
        std::memcpy(samples, odd, sizeof odd);
        level.apply(samples, 3);
        for (int i = 0; i < 6; i++) {
            if (c.asked == 0) EXPECT_EQ(std::memcmp(&samples[i], &odd[i], sizeof(float)), 0) << "bit for bit";
            else EXPECT_NEAR(samples[i], odd[i] * c.factor, std::fabs(odd[i] * c.factor) * 1e-5) << c.asked;
        }
    }
}

TEST(InputLevel, TheAutomaticLevelBringsAQuietSongToTheAimAndHoldsItThroughTheBeats)
{
    for (double down : {0.0, 26.0, -6.0}) {
        InputLevel level;
        level.set_automatic();
        Heard h = hear(
            level, [&](double t) { return song(t) * db_down(down); }, 12);
        // Set within the first second of sound.
        EXPECT_NEAR(h.loudness(1, 3), InputLevel::aim_db, 1.5) << down;
        // No pumping: the level, once set, moves by less than a decibel with the beats.
        auto [low, high] = std::minmax_element(h.level_db.begin() + 200, h.level_db.end());
        EXPECT_LT(*high - *low, 1.0) << down;
    }
}

TEST(InputLevel, TheAutomaticLevelOnSilenceAFadeAndASuddenLoudStart)
{
    InputLevel level;
    level.set_automatic();
    // Silence after a quiet song holds the level; the song's return finds it there.
    Heard silence = hear(
        level, [](double t) { return t < 4 || t >= 9 ? song(t) * db_down(26) : 0.0f; }, 12);
    EXPECT_EQ(silence.level_at(8.9), silence.level_at(4.0));
    EXPECT_NEAR(silence.loudness(9.1, 11), InputLevel::aim_db, 1.5) << "straight back at the song's loudness";

    // A fade of 4 dB a second is slowed (the level rises 2 dB a second) but still seen.
    InputLevel fading;
    fading.set_automatic();
    Heard fade = hear(
        fading, [](double t) { return t < 4 ? song(t) : song(t) * db_down((t - 4) * 4); }, 12);
    EXPECT_LT(fade.loudness(10, 12), fade.loudness(2, 4) - 10) << "the fade shows";
    EXPECT_GT(fade.loudness(10, 12), fade.loudness(2, 4) - 28) << "less than it was";

    // A loud start after a quiet part: caught within 20 ms, at the aim again within 3 s.
    InputLevel loud;
    loud.set_automatic();
    Heard start = hear(
        loud, [](double t) { return t < 4 ? song(t) * db_down(36) : song(t); }, 8);
    EXPECT_GT(start.level_at(3.9), 30);
    for (double t = 4.02; t < 8; t += 0.01)
        ASSERT_LT(start.out_at(t), InputLevel::aim_db + 2 * 9 + 1) << "at " << t << " s";
    EXPECT_NEAR(start.loudness(7, 8), InputLevel::aim_db, 3);

    // A step of the hand leaves the automatic level from where it stood.
    double was = loud.db();
    loud.step_db(3);
    EXPECT_FALSE(loud.automatic());
    EXPECT_DOUBLE_EQ(loud.db(), was + 3);
}

}  // namespace
