// --record-skip-intro on a file render: the video begins where the intro
// ends, and nothing else changes. The same song rendered with and without it
// gives the same pictures, the skipping one without the intro's; its sound
// is the song from the song's first sample on, every click where the song
// has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/click_reactions.h"
#include "support/decoded_media.h"
#include "support/run_zelm.h"

namespace {

constexpr double frame_s = 14267e-6;

// A decoded picture's luma in blocks of 4x4, enough to tell pictures apart
// through the encoder's losses.
std::vector<int> small_luma(const DecodedPicture& p)
{
    std::vector<int> blocks((size_t)(p.width / 4) * (p.height / 4), 0);
    for (int y = 0; y < p.height / 4 * 4; y++)
        for (int x = 0; x < p.width / 4 * 4; x++)
            blocks[(size_t)(y / 4) * (p.width / 4) + x / 4] += p.planes[0][(size_t)y * p.strides[0] + x];
    return blocks;
}

double mean_difference(const std::vector<std::vector<int>>& a, const std::vector<std::vector<int>>& b, size_t shift)
{
    double sum = 0;
    size_t count = 0;
    for (size_t j = 0; j < a.size() && j + shift < b.size(); j++)
        for (size_t i = 0; i < a[j].size(); i++, count++) sum += std::abs(a[j][i] - b[j + shift][i]) / 16.0;
    return count ? sum / (double)count : 1e9;
}

struct Video {
    std::vector<std::vector<int>> pictures;
    std::vector<double> times;
    std::vector<double> heard;  // each click's first loud sample
};

Video decode(const std::string& path)
{
    Video v;
    DecodedSound sound;
    std::string error;
    EXPECT_TRUE(decode_media(
        path, [&](const DecodedPicture& p) { v.pictures.push_back(small_luma(p)), v.times.push_back(p.time_s); }, sound,
        error))
        << error;
    v.heard = click_onsets(sound, 0.3);
    return v;
}

TEST(SkipIntro, AFileRenderBeginsWhereTheIntroEndsWithTheSongFromItsFirstSample)
{
    std::string dir = make_temp_dir("skip-intro");
    std::string song = dir + "/song.flac";
    // The first click is the song's first sample.
    std::vector<double> clicks = {0.0, 0.7, 1.9, 2.6};
    ASSERT_TRUE(write_clicks(song, clicks, 3.2));
    for (const char* name : {"out.mp4", "out.mkv"}) {
        SCOPED_TRACE(name);
        RunResult whole = run_program(
            {"--headless", "--input", song, "--record-size", "320x240", "--record", dir + "/whole-" + name});
        RunResult skipped = run_program({"--headless", "--input", song, "--record-size", "320x240", "--record",
                                         dir + "/skipped-" + name, "--record-skip-intro"});
        ASSERT_EQ(whole.exit_code, 0) << whole.err;
        ASSERT_EQ(skipped.exit_code, 0) << skipped.err;
        EXPECT_EQ(skipped.out, whole.out) << "the run is the same";
        Video w = decode(dir + "/whole-" + name), s = decode(dir + "/skipped-" + name);
        ASSERT_EQ(w.heard.size(), clicks.size());
        ASSERT_EQ(s.heard.size(), clicks.size());

        // The whole video shows the intro for as long as the song waits to start.
        double intro_s = w.heard[0];
        EXPECT_GT(intro_s, 3.0);
        size_t intro_frames = w.pictures.size() - s.pictures.size();
        EXPECT_NEAR((double)intro_frames * frame_s, intro_s, frame_s);
        // After it, the same pictures frame for frame, from the skipping
        // video's first (the encoder's key frames fall elsewhere, so nearly).
        ASSERT_GT(s.pictures.size(), 150u);
        double same = mean_difference(s.pictures, w.pictures, intro_frames);
        EXPECT_LT(same, 1.5);
        for (size_t other : {intro_frames - 2, intro_frames - 1, intro_frames + 1, intro_frames + 2})
            EXPECT_GT(mean_difference(s.pictures, w.pictures, other), same * 1.5) << other;
        EXPECT_NEAR(s.times[0], 0.0, 1e-3);
        // The song from its first sample, each click where the song has it.
        for (size_t k = 0; k < clicks.size(); k++) {
            EXPECT_NEAR(s.heard[k], clicks[k], 1e-3) << "click " << k;
            EXPECT_NEAR(w.heard[k] - intro_s, clicks[k], 1e-3) << "click " << k;
        }
    }
}

}  // namespace
