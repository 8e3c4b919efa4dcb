// --record to a server as a user streams: an nginx of the test's own takes
// the stream on 127.0.0.1, ffmpeg pulls it back as a viewer would, and what
// arrives is judged: its codecs, rate and key frames, its pictures and sound,
// and how it rides out the server going away.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "host/record/picture_scaler.h"
#include "support/background_run.h"
#include "support/decoded_media.h"
#include "support/rtmp_server.h"
#include "support/run_zelm.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string probe(const std::string& path, const std::vector<std::string>& what)
{
    std::vector<std::string> args = {"-v", "error"};
    args.insert(args.end(), what.begin(), what.end());
    args.insert(args.end(), {"-of", "csv=p=0", path});
    return run_program(args, "", "/usr/bin/ffprobe").out;
}

// The times of the picture's key frames.
std::vector<double> key_frame_times(const std::string& path)
{
    std::vector<double> times;
    for (const std::string& line :
         lines_of(probe(path, {"-select_streams", "v", "-show_entries", "packet=pts_time,flags"}))) {
        double t = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%lf,%7s", &t, flags) == 2 && flags[0] == 'K') times.push_back(t);
    }
    return times;
}

// The bars scene in a decoded picture: how many rows each of the 320 source
// columns is lit from the bottom up (the bars stand on a black ground).
std::vector<int> bar_heights(const DecodedPicture& p)
{
    PictureScaler scaler(p.width, p.height);
    PictureScaler::Area area = scaler.picture();
    std::vector<int> heights(320, 0);
    for (int column = 0; column < 320; column++) {
        int x = area.x + (2 * column + 1) * area.w / 640;
        int height = 0;
        while (height < 200) {
            int y = area.y + (2 * (199 - height) + 1) * area.h / 400;
            if (p.planes[0][(size_t)y * p.strides[0] + x] < 48) break;
            height++;
        }
        heights[column] = height;
    }
    return heights;
}

// The column of the left half (channel 0) whose bar is the tallest in the
// middle of these pictures (the bars flicker: a harmonic's bar may top it in one).
int tallest_bar(const std::vector<std::vector<int>>& pictures)
{
    std::vector<int> medians(160, 0);
    for (int column = 2; column < 160; column++) {
        std::vector<int> heights;
        for (auto& p : pictures) heights.push_back(p[column]);
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        medians[column] = heights[heights.size() / 2];
    }
    return (int)(std::max_element(medians.begin(), medians.end()) - medians.begin());
}

unsigned long long stat_after(const std::string& err, const std::string& label)
{
    auto at = err.find(label);
    return at == std::string::npos ? ~0ull : std::strtoull(err.c_str() + at + label.size(), nullptr, 10);
}

// A 30 s headless run with a tone: the stream runs on the real clock and
// arrives as the platforms ask for it, H.264 and AAC at the rate asked with
// a key frame every 2 s, and its pictures show the tone's bar.
TEST(Stream, AToneGoesLiveInRealTimeAsThePlatformsAskWithItsBar)
{
    std::string dir = make_temp_dir("stream-tone");
    RtmpServer server(dir);
    ASSERT_TRUE(server.running()) << server.error();
    std::string pulled = dir + "/pulled.flv";
    StreamPuller puller(server.url("zelm"), pulled);
    ASSERT_TRUE(server.wait_for_log("play: name='zelm'", 10)) << "the puller did not connect";

    auto started = Clock::now();
    RunResult r = run_program({"--headless", "--input", "tone=1000", "--record", server.url("zelm"), "--record-size",
                               "640x480", "--record-fps", "30", "--frames", "1300", "--keys", "C@1 F2@1", "--stats"},
                              "", ZELM_BINARY, "", {}, 90);
    double run_s = std::chrono::duration<double>(Clock::now() - started).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    puller.finish();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("zelm: streaming to rtmp://127.0.0.1:" + std::to_string(server.port()) + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("/live/zelm"), std::string::npos) << "a stream key is never shown";
    unsigned long long recorded = stat_after(r.err, "stats: recorded frames "),
                       sent = stat_after(r.err, ": frames sent ");
    EXPECT_EQ(sent, recorded + stat_after(r.err, ", repeated ")) << "every frame of the constant rate: " << r.err;
    EXPECT_EQ(stat_after(r.err, ", dropped "), 0u) << r.err;

    EXPECT_EQ(probe(pulled, {"-show_entries", "stream=codec_name,width,height,r_frame_rate"}),
              "h264,640,480,30/1\naac,0/0\n");
    std::vector<double> keys = key_frame_times(pulled);
    ASSERT_GT(keys.size(), 9u);
    for (size_t i = 1; i < keys.size(); i++) EXPECT_NEAR(keys[i] - keys[i - 1], 2.0, 1.0 / 30 + 1e-3) << "key " << i;

    std::vector<double> times;
    std::vector<std::vector<int>> heights;
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(decode_media(
        pulled,
        [&](const DecodedPicture& p) {
            times.push_back(p.time_s);
            heights.push_back(bar_heights(p));
        },
        sound, error))
        << error;
    ASSERT_GT(times.size(), 20u * 30);
    // Every frame of 1/30 s, as long as the run took on the real clock. (The
    // puller, stopped from outside, may miss the very last ones.)
    for (size_t i = 1; i + 30 < times.size(); i++)
        ASSERT_NEAR(times[i] - times[i - 1], 1.0 / 30, 2e-3) << "frame " << i;
    double stream_s = (double)times.size() / 30;
    EXPECT_GT(stream_s, 20.0);
    EXPECT_GE(run_s + 0.5, stream_s) << "a stream cannot go faster than real time";
    EXPECT_NEAR((double)sound.frames() / sound.rate, stream_s, 0.1) << "the sound lasts as long as the pictures";
    // DSP 4 records stereo at 44100 Hz: 1000 Hz is bin 23. The last 10 s show the bars.
    heights.erase(heights.begin(), heights.end() - 300);
    EXPECT_EQ(tallest_bar(heights), 23);
}

}  // namespace
