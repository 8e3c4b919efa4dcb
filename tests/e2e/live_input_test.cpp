// A live input through a whole run of the program, against a sound server the
// test starts: recording in a window beside it, and the server going away and
// coming back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Servers, LiveInput, testing::Values("pulseaudio", "pipewire"),
                         [](const auto& info) { return info.param; });

}  // namespace
