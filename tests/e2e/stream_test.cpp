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
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "support/background_run.h"
#include "support/click_reactions.h"
#include "support/decoded_media.h"
#include "support/icecast_server.h"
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
                               "640x480", "--record-fps", "30", "--frames", "1650", "--keys", "C@1 F2@1", "--stats"},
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

// The server goes away for 10 s in the middle of a click track and comes
// back: the run goes on and says so each way, the stream is made again
// within 5 s of the server's return, the frames of the gap are counted as
// dropped, memory is as before, and the pulled stream after the gap has the
// picture react to each click as soon after it as before the gap.
TEST(Stream, TheServerGoneForTenSecondsCostsTheGapAndNothingMore)
{
    std::string dir = make_temp_dir("stream-gap");
    std::string song = dir + "/clicks.flac";
    ASSERT_TRUE(write_click_track(song, 26.0, 1.3));
    RtmpServer server(dir);
    ASSERT_TRUE(server.running()) << server.error();
    auto before = std::make_unique<StreamPuller>(server.url("zelm"), dir + "/before.flv");
    ASSERT_TRUE(server.wait_for_log("play: name='zelm'", 10)) << "the puller did not connect";
    // Three Escapes cut the intro's waits short; the bars are held in a palette
    // that stays (a loud click may otherwise pick a dark one).
    BackgroundRun zelm({"--headless", "--input", song, "--record", server.url("zelm"), "--record-size", "640x480",
                        "--record-fps", "60", "--keys", "Esc@start Esc@start Esc@start C@1 P@1 F2@1", "--stats"},
                       dir);
    auto started = Clock::now();
    ASSERT_TRUE(zelm.wait_for_err("zelm: streaming to", 10)) << zelm.err();
    std::this_thread::sleep_until(started + std::chrono::seconds(8));
    long rss_before = zelm.rss_kib();
    server.stop();
    before->finish();
    ASSERT_TRUE(zelm.wait_for_err(" is down (", 8)) << zelm.err();
    std::this_thread::sleep_until(started + std::chrono::seconds(18));
    ASSERT_TRUE(server.start()) << server.error();
    auto back = Clock::now();
    StreamPuller after(server.url("zelm"), dir + "/after.flv");
    ASSERT_TRUE(zelm.wait_for_err(" is back after ", 5)) << zelm.err();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - back).count(), 5.0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    long rss_after = zelm.rss_kib();
    ASSERT_EQ(zelm.wait(30), 0) << zelm.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    after.finish();

    std::string err = zelm.err();
    EXPECT_NE(err.find("still down (Connection refused); trying again in "), std::string::npos) << err;
    EXPECT_NEAR((double)rss_after, (double)rss_before, 2048.0) << "KiB";
    // Some 10 s at 60 frames a second fell in the gap.
    unsigned long long dropped = stat_after(err, ", dropped ");
    EXPECT_GE(dropped, 540u) << err;
    EXPECT_LE(dropped, 60u * 16) << err;
    EXPECT_EQ(stat_after(err, ", reconnects "), 1u) << err;

    ClickReactions first = click_reactions(dir + "/before.flv"), second = click_reactions(dir + "/after.flv");
    ASSERT_TRUE(first.error.empty() && second.error.empty()) << first.error << second.error;
    ASSERT_GE(first.delays.size(), 3u) << first.heard.size() << " clicks heard before the gap";
    ASSERT_GE(second.delays.size(), 3u) << second.heard.size() << " clicks heard after the gap";
    // A click lands anywhere in a capture block and a pass, so the delays
    // spread over some frames; after the gap they are the same delays.
    const double frames = 3.0 / 60;
    EXPECT_GT(first.median_delay(), 0.0);
    EXPECT_NEAR(second.median_delay(), first.median_delay(), frames);
    auto [least, most] = std::minmax_element(first.delays.begin(), first.delays.end());
    for (double d : second.delays) {
        EXPECT_GE(d, *least - frames) << "a click after the gap";
        EXPECT_LE(d, *most + frames) << "a click after the gap";
    }
}

double stat_number(const std::string& err, const std::string& label)
{
    auto at = err.find(label);
    return at == std::string::npos ? -1 : std::strtod(err.c_str() + at + label.size(), nullptr);
}

// How often the first channel crosses zero a second: twice a tone's frequency.
double crossings_a_second(const DecodedSound& sound)
{
    size_t crossings = 0;
    for (size_t i = sound.channels; i < sound.samples.size(); i += sound.channels)
        crossings += (sound.samples[i] < 0) != (sound.samples[i - sound.channels] < 0);
    return sound.frames() ? (double)crossings * sound.rate / (double)sound.frames() : 0;
}

// The server freezes (its connection stays open, nothing is read, the
// buffers between fill up) until zelm must call it down, and thaws. The run
// keeps its rate and ends on time; it says the stream is down, finds that the
// frozen server answers no new connection either, and is back soon after the
// thaw; the frames of the gap are counted as dropped, memory stays as it was
// (what waits for the server is bounded), and the stream after the thaw has
// pictures and sound. A low bit rate keeps what may wait small, and shows
// the freeze is noticed even when the stream fills the buffers slowly.
TEST(Stream, AFrozenServerIsCalledDownAndTheStreamComesBackOnceItThaws)
{
    std::string dir = make_temp_dir("stream-frozen");
    RtmpServer server(dir);
    ASSERT_TRUE(server.running()) << server.error();
    const int frames = 2000, fps = 30;
    auto started = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    BackgroundRun zelm({"--headless", "--input", "tone=1000", "--record", server.url("zelm"), "--record-size",
                        "640x480", "--record-fps", std::to_string(fps), "--record-bitrate", "1000", "--frames",
                        std::to_string(frames), "--keys", "Esc@start Esc@start Esc@start C@1 P@1 F2@1", "--stats"},
                       dir);
    ASSERT_TRUE(zelm.wait_for_err("zelm: streaming to", 10)) << zelm.err();
    // The encoder has taken its memory after a few seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    long rss_before = zelm.rss_kib();
    server.freeze();
    double frozen = since();
    // The buffers on both sides take some seconds of the stream first.
    ASSERT_TRUE(zelm.wait_for_err(" is down (the server stopped reading); trying again in 0.5 s", 20)) << zelm.err();
    double down = since();
    ASSERT_TRUE(zelm.wait_for_err(" is still down (no answer); trying again in 1.0 s", 7)) << zelm.err();
    long rss_frozen = zelm.rss_kib();
    server.thaw();
    StreamPuller after(server.url("zelm"), dir + "/after.flv");
    ASSERT_TRUE(zelm.wait_for_err(" is back after ", 3)) << zelm.err();
    double back = since();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long rss_after = zelm.rss_kib();
    ASSERT_EQ(zelm.wait(30), 0) << zelm.err();
    double ended = since();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    after.finish();

    std::string err = zelm.err();
    EXPECT_GE(down - frozen, 5.0) << "a server is given 5 s";
    EXPECT_NEAR(ended, stat_number(err, "stats: loop started at machine second ") + frames / 70.09, 1.5)
        << "the passes keep their rate through the freeze: " << err;
    EXPECT_LE(stat_after(err, ", repeated "), (unsigned long long)fps) << "the encoder never waits: " << err;
    unsigned long long dropped = stat_after(err, ", dropped ");
    EXPECT_GE(dropped, (unsigned long long)((back - down - 0.5) * fps)) << err;
    EXPECT_LE(dropped, (unsigned long long)((back - frozen + 1) * fps)) << err;
    EXPECT_EQ(stat_after(err, ", reconnects "), 1u) << err;
    EXPECT_NEAR((double)rss_frozen, (double)rss_before, 2048.0) << "KiB";
    EXPECT_NEAR((double)rss_after, (double)rss_before, 2048.0) << "KiB";

    EXPECT_EQ(probe(dir + "/after.flv", {"-show_entries", "stream=codec_name"}), "h264\naac\n");
    std::vector<std::vector<int>> heights;
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(decode_media(
        dir + "/after.flv", [&](const DecodedPicture& p) { heights.push_back(bar_heights(p)); }, sound, error))
        << error;
    // The puller, stopped from outside, may miss the last frames.
    ASSERT_GT(heights.size(), (size_t)((ended - back - 2.5) * fps));
    EXPECT_NEAR((double)sound.frames() / sound.rate, (double)heights.size() / fps, 0.2);
    EXPECT_NEAR(crossings_a_second(sound), 2000.0, 40.0) << "the tone of 1000 Hz";
    heights.erase(heights.begin(), heights.end() - 60);
    EXPECT_EQ(tallest_bar(heights), 23);
}

// The other servers: SRT (ffmpeg as the listener) and Icecast take the same
// stream in MPEG-TS, while a file is written beside it by a second --record.
TEST(Stream, SrtAndIcecastTakeItTooWithAFileBeside)
{
    std::string dir = make_temp_dir("stream-others");
    IcecastServer icecast(make_temp_dir("stream-icecast"));
    ASSERT_TRUE(icecast.running()) << icecast.why();
    std::string srt = "srt://127.0.0.1:" + std::to_string(free_port(true));
    struct Case {
        const char* name;
        std::string to, from;
    } cases[] = {{"srt", srt, srt + "?mode=listener"},
                 {"icecast", icecast.source_url("zelm"), icecast.listen_url("zelm")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pulled = dir + "/" + c.name + ".ts", file = dir + "/" + c.name + "-beside.mkv";
        std::unique_ptr<StreamPuller> puller;
        // The SRT listener waits for zelm; Icecast's listener needs the source first.
        if (c.to == srt) puller = std::make_unique<StreamPuller>(c.from, pulled, 5, "mpegts");
        BackgroundRun zelm({"--headless", "--input", "tone=1000", "--record", c.to, "--record", file, "--record-size",
                            "640x480", "--record-fps", "30", "--frames", "500", "--keys",
                            "Esc@start Esc@start Esc@start C@1 P@1 F2@1", "--stats"},
                           dir);
        ASSERT_TRUE(zelm.wait_for_err("zelm: streaming to", 10)) << zelm.err();
        if (!puller) {
            ASSERT_TRUE(icecast.wait_live("zelm", 5));
            puller = std::make_unique<StreamPuller>(c.from, pulled, 5, "mpegts");
        }
        ASSERT_EQ(zelm.wait(30), 0) << zelm.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        puller->finish();
        std::string err = zelm.err();
        EXPECT_EQ(err.find("/zelm"), std::string::npos) << "no mount or password shown: " << err;
        EXPECT_EQ(err.find("zelm-test@"), std::string::npos) << err;
        EXPECT_EQ(stat_after(err, ", dropped "), 0u) << err;
        // MPEG-TS lists its program's streams as well.
        EXPECT_EQ(probe(pulled, {"-show_entries", "stream=codec_name"}).rfind("h264\naac\n", 0), 0u);
        EXPECT_EQ(probe(file, {"-show_entries", "stream=codec_name"}), "h264\nflac\n");
        std::vector<std::vector<int>> heights;
        DecodedSound sound;
        std::string error;
        ASSERT_TRUE(decode_media(
            pulled, [&](const DecodedPicture& p) { heights.push_back(bar_heights(p)); }, sound, error))
            << error;
        ASSERT_GT(heights.size(), 100u);
        heights.erase(heights.begin(), heights.end() - 60);
        EXPECT_EQ(tallest_bar(heights), 23);
    }
}

}  // namespace
