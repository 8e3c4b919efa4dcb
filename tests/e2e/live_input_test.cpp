// A live input through a whole run of the program, against a sound server the
// test starts: recording in a window beside it, and the server going away and
// coming back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_zelm.h"
#include "support/sound_server.h"
#include "support/xvfb.h"

namespace {

class LiveInput : public testing::TestWithParam<std::string> {};

#define START_SERVER(server)                                      \
    SoundServer server(GetParam());                               \
    if (server.not_installed()) GTEST_SKIP() << server.why_not(); \
    ASSERT_TRUE(server.running()) << server.why_not()

// The number after `key` on the --stats line that has it, or -1.
long long stat_after(const std::string& err, const std::string& key)
{
    for (auto& line : lines_of(err)) {
        size_t at = line.find(key);
        if (line.rfind("stats: ", 0) == 0 && at != std::string::npos) return std::atoll(line.c_str() + at + key.size());
    }
    return -1;
}

// The recorder closes its file as the program leaves graphics, while the card
// still takes the line-in until the program stops it: that must cost the ring
// nothing, and --stats tells of the line-in as in any live run.
TEST_P(LiveInput, AWindowRecordingTheMonitorLosesNoFrame)
{
    START_SERVER(server);
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    pid_t player = server.play_tone(440, 30.0);
    ASSERT_GT(player, 0);
    std::string dir = make_temp_dir("live-record");
    std::vector<std::string> env = server.env();
    env.push_back("DISPLAY=" + x.display());
    env.push_back("SDL_VIDEODRIVER=x11");
    RunResult r = run_program({"--input", "monitor", "--record", dir + "/live.mp4", "--frames", "350", "--stats"}, "",
                              ZELM_BINARY, "", env, 90);
    end_process(player);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("stats: line-in fill ms mean "), std::string::npos) << r.err;
    EXPECT_EQ(stat_after(r.err, "overruns "), 0) << r.err;
    EXPECT_EQ(stat_after(r.err, "frames lost "), 0) << r.err;
    EXPECT_GT(stat_after(r.err, "recorded frames "), 300) << r.err;
}

// Pixels lit in the lower part of a dumped picture of the bars scene, above
// the flicker of the silent bars: a tone's bar and its neighbours.
int bar_pixels(const std::string& path)
{
    IndexedPicture picture;
    std::string error;
    if (!read_indexed_png(path, picture, error)) return -1;
    int lit = 0;
    for (int y = 100; y < 185; y++)
        for (int x = 0; x < 320; x++) {
            const unsigned char* rgb = &picture.palette[picture.indices[(size_t)(y * 320 + x)] * 3u];
            lit += rgb[0] + rgb[1] + rgb[2] > 0;
        }
    return lit;
}

// The newest dump that can be read, from pass `after` on: its pass and bar.
struct Dump {
    int pass = -1, bar = -1;
};
Dump newest_dump(const std::string& dir, int after)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.rbegin(), names.rend());
    for (auto& name : names) {
        int pass = -1;
        if (std::sscanf(name.c_str(), "frame-%d.png", &pass) != 1 || pass < after) continue;
        if (int bar = bar_pixels(dir + "/" + name); bar >= 0) return {pass, bar};
    }
    return {};
}

// Waits until the newest dump from pass `after` on says yes; false after `span`.
template <class Want>
bool wait_for_dump(const std::string& dir, int after, Want want, Dump& found, std::chrono::seconds span)
{
    for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
        found = newest_dump(dir, after);
        if (found.pass >= 0 && want(found)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The server is killed and started again: the tone's bar goes, and comes back
// within 5 s of the server (one line when it goes, one when it is back).
TEST_P(LiveInput, CaptureComesBackWhenTheServerDoes)
{
    START_SERVER(server);
    std::string dir = make_temp_dir("live-restart");
    std::filesystem::create_directories(dir + "/dumps");
    pid_t player = server.play_tone(440, 60.0);
    ASSERT_GT(player, 0);
    // A dump every half second of the bars scene; a live input holds passes to real time.
    pid_t zelm = spawn({ZELM_BINARY, "--headless", "--input", "monitor", "--keys", "C@1 F2@2", "--dump", dir + "/dumps",
                        "--dump-every", "35", "--frames", "3500"},
                       server.env(), dir + "/zelm.log");
    ASSERT_GT(zelm, 0);
    // (The title picture, dissolving for the first seconds of the loop, lights them all.)
    auto bar = [](const Dump& d) { return d.bar > 300 && d.bar < 320 * 85 / 2; };
    auto no_bar = [](const Dump& d) { return d.bar < 50; };
    Dump d;
    EXPECT_TRUE(wait_for_dump(dir + "/dumps", 0, bar, d, std::chrono::seconds(30))) << "no bar: " << d.bar;
    server.stop();
    end_process(player);
    EXPECT_TRUE(wait_for_dump(dir + "/dumps", d.pass + 1, no_bar, d, std::chrono::seconds(10)))
        << "the bar stayed: " << d.bar;
    ASSERT_TRUE(server.restart()) << server.why_not();
    int restarted = newest_dump(dir + "/dumps", 0).pass;
    player = server.play_tone(440, 60.0);
    bool back = wait_for_dump(dir + "/dumps", restarted + 1, bar, d, std::chrono::seconds(15));
    end_process(player);
    end_process(zelm);
    ASSERT_TRUE(back) << "no bar since the restart: " << d.bar << "\n" << read_file(dir + "/zelm.log");
    EXPECT_LE(d.pass - restarted, 5 * 70) << read_file(dir + "/zelm.log");
    int failed = 0, is_back = 0;
    for (auto& line : lines_of(read_file(dir + "/zelm.log"))) {
        failed += line.rfind("zelm: input monitor failed: ", 0) == 0;
        is_back += line.rfind("zelm: input monitor is back (zelm_null.monitor)", 0) == 0;
    }
    EXPECT_EQ(failed, 1) << read_file(dir + "/zelm.log");
    EXPECT_EQ(is_back, 1) << read_file(dir + "/zelm.log");
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveInput, testing::Values("pulseaudio", "pipewire"),
                         [](const auto& info) { return info.param; });

}  // namespace
