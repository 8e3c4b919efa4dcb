// The capture sources against a real sound server that the test starts
// itself, PulseAudio and PipeWire's pulse server: a null sink as the default
// output, its monitor as the default source. A tone played into the sink must come out of monitor, default and
// device=NAME; a server that goes away mid-run must leave silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/pulse_client.h"
#include "host/audio/audio_signal.h"
#include "support/run_zelm.h"
#include "support/sound_server.h"

namespace {

using namespace std::chrono_literals;

// The card's part: every 10 ms the frames of the time gone by, for `span`
// or until `enough` says so.
template <class Enough>
std::vector<float> record_until(AudioSource& source, std::chrono::milliseconds span, Enough enough)
{
    using clock = std::chrono::steady_clock;
    auto begin = clock::now();
    uint64_t asked = 0;
    std::vector<float> all, block;
    while (clock::now() - begin < span && !enough(all)) {
        std::this_thread::sleep_for(10ms);
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - begin).count();
        size_t due = (size_t)((uint64_t)us * 44100 / 1000000 - asked);
        asked += due;
        block.assign(due * 2, 99.0f);
        size_t n = source.read(block.data(), due);
        block.resize(n * 2);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

std::vector<float> record_for(AudioSource& source, std::chrono::milliseconds span)
{
    return record_until(source, span, [](const std::vector<float>&) { return false; });
}

// The stretch from the first to the last loud frame.
std::vector<float> loud_part(const std::vector<float>& stereo)
{
    size_t first = 0, last = 0;
    bool seen = false;
    for (size_t i = 0; i < stereo.size() / 2; i++)
        if (std::fabs(stereo[i * 2]) > 0.25f) {
            if (!seen) first = i;
            last = i;
            seen = true;
        }
    return seen ? frames_of(stereo, first, last + 1) : std::vector<float>{};
}

// Enough once `frames` loud frames have come in. The null sink's monitor
// starts delivering a second or two after a stream connects.
auto loud_frames(size_t frames)
{
    return [frames, seen = size_t{0}, checked = size_t{0}](const std::vector<float>& stereo) mutable {
        for (; checked < stereo.size() / 2; checked++)
            if (std::fabs(stereo[checked * 2]) > 0.25f) seen++;
        return seen >= frames;
    };
}

// The monitor's stream, started.
std::unique_ptr<AudioSource> started_monitor()
{
    auto source = open_audio_source(std::string("monitor"), AudioSourceSettings{true});
    source->start();
    return source;
}

class SoundServerTest : public testing::TestWithParam<std::string> {};

// Skipped only where the server is not installed; one that is installed and
// does not start is a fault of ours or of the machine, and fails.
#define START_SERVER(server)                                      \
    SoundServer server(GetParam());                               \
    if (server.not_installed()) GTEST_SKIP() << server.why_not(); \
    ASSERT_TRUE(server.running()) << server.why_not()

TEST_P(SoundServerTest, MonitorDefaultAndDeviceRecordWhatTheSinkPlays)
{
    START_SERVER(server);
    // clang-format off
    struct Case { std::string input, describes; double hz; } cases[] = {
        {"monitor", "monitor (zelm_null.monitor)", 700},
        {"default", "default (zelm_null.monitor)", 1100},
        {"device=zelm_null.monitor", "device=zelm_null.monitor", 1700},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto source = open_audio_source(c.input, AudioSourceSettings{true});
        EXPECT_TRUE(source->live());
        EXPECT_EQ(source->describe(), c.describes);
        source->start();
        pid_t player = server.play_tone(c.hz, 8.0);
        ASSERT_GT(player, 0);
        std::vector<float> got = record_until(*source, 6s, loud_frames(30000));
        end_process(player);
        std::vector<float> tone = loud_part(got);
        ASSERT_GT(tone.size() / 2, 22050u) << "less than half a second of the tone came through";
        EXPECT_NEAR(rising_crossings_hz(tone, 0), c.hz, c.hz * 0.005);
        EXPECT_NEAR(rising_crossings_hz(tone, 1), c.hz, c.hz * 0.005);
        EXPECT_NEAR(peak(tone, 0), 0.5f, 0.02f);
    }
}

// A monitor's frames reach the card once each and in order, through the
// server's lumps and the ring: a tone of exactly 100 frames a period comes out
// with every period 100 frames long (a frame lost or doubled makes one 99 or
// 101; the clock's steering moves them by 0.2 at most). A dry read bridged
// with silence breaks two at most.
TEST_P(SoundServerTest, AMonitorHandsOverEveryFrameOnceAndInOrder)
{
    START_SERVER(server);
    auto source = started_monitor();
    pid_t player = server.play_tone(441, 8.0);
    ASSERT_GT(player, 0);
    std::vector<float> got = record_until(*source, 7s, loud_frames(4 * 44100));
    end_process(player);
    std::vector<float> tone = loud_part(got);
    ASSERT_GT(tone.size() / 2, 3u * 44100) << "less than three seconds of the tone came through";
    for (int channel : {0, 1}) {
        std::vector<double> at = rising_crossings(tone, channel);
        size_t broken = 0;
        std::string where;
        for (size_t i = 1; i < at.size(); i++)
            if (std::fabs(at[i] - at[i - 1] - 100) > 0.5) {
                broken++;
                // (Not " " + to_string(...): GCC 12 warns of an overlap there that cannot be.)
                where += ' ';
                where += std::to_string(at[i - 1]) + ".." + std::to_string(at[i]);
            }
        EXPECT_LE(broken, 2 * source->underruns() + (source->overruns() > 0 ? 2 : 0))
            << "channel " << channel << ", periods broken at" << where;
    }
}

// The number after `key` in `text`, or -1.
double number_after(const std::string& text, const std::string& key)
{
    size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size());
}

// What the server grants the monitor's stream. It wakes to hand over a
// fragment as often as the least latency any client asks: the player asks
// two seconds, so ours sets the pace, and a fragment of about 35 ms is the
// delay's budget (a larger one comes later on screen beside players that
// write in pieces). A stream whose request got lost would run at the
// player's pace, one that asked nothing at the server's default 10 ms.
TEST_P(SoundServerTest, TheMonitorsFragmentIsWhatTheServerGrants)
{
    START_SERVER(server);
    auto source = started_monitor();
    pid_t player = server.play_tone(440, 8.0);
    ASSERT_GT(player, 0);
    record_until(*source, 6s, loud_frames(44100));
    std::string sinks = server.pactl("list sinks"), outputs = server.pactl("list source-outputs");
    end_process(player);
    double ms = GetParam() == "pulseaudio" ? number_after(sinks, "configured ") / 1000
                                           : number_after(outputs, "pulse.attr.fragsize = \"") / 4 / 44.1;
    EXPECT_GE(ms, 30) << sinks << outputs;
    EXPECT_LE(ms, 40) << sinks << outputs;
}

TEST_P(SoundServerTest, AServerThatGoesAwayLeavesSilenceAndOneLine)
{
    START_SERVER(server);
    auto source = started_monitor();
    pid_t player = server.play_tone(440, 8.0);
    ASSERT_GT(player, 0);
    testing::internal::CaptureStderr();
    std::vector<float> before = record_until(*source, 6s, loud_frames(20000));
    server.stop();
    std::vector<float> after = record_for(*source, 600ms);
    std::string err = testing::internal::GetCapturedStderr();
    end_process(player);

    EXPECT_NEAR(rising_crossings_hz(loud_part(before), 0), 440, 2);
    // Every read is answered in full, and once the ring is drained it is silence.
    EXPECT_GT(after.size() / 2, 44100u * 5 / 10);
    std::vector<float> tail = frames_of(after, after.size() / 2 - 4410, after.size() / 2);
    EXPECT_EQ(tail, std::vector<float>(tail.size(), 0.0f));
    std::istringstream lines(err);
    int ours = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("zelm: input", 0) == 0) {
            ours++;
            EXPECT_EQ(line.rfind("zelm: input monitor failed: ", 0), 0u) << line;
            EXPECT_NE(line.find(", going on with silence"), std::string::npos) << line;
        }
    EXPECT_EQ(ours, 1) << err;
}

TEST_P(SoundServerTest, ListInputsNamesTheMonitorAsDeviceTakesIt)
{
    START_SERVER(server);
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(list_inputs(out), 0);
    std::rewind(out);
    std::string listing;
    for (int ch; (ch = std::fgetc(out)) != EOF;) listing += (char)ch;
    std::fclose(out);

    std::istringstream lines(listing);
    std::string monitor_line;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("zelm_null.monitor ", 0) == 0) monitor_line = line;
    ASSERT_FALSE(monitor_line.empty()) << listing;
    EXPECT_NE(monitor_line.find("monitor, --input monitor, --input default"), std::string::npos) << monitor_line;
    EXPECT_NE(monitor_line.find("Null_Output"), std::string::npos) << monitor_line;

    std::string name = monitor_line.substr(0, monitor_line.find(' '));
    auto source = open_audio_source("device=" + name, AudioSourceSettings{true});
    EXPECT_TRUE(source->live());
}

TEST_P(SoundServerTest, NamingTheSinkWhereAnInputIsWantedSuggestsItsMonitor)
{
    START_SERVER(server);
    // clang-format off
    struct Case { const char* device; const char* says; } cases[] = {
        {"zelm_null", "no input named zelm_null; that is an output: what it plays is --input device=zelm_null.monitor"},
        {"nothing_here", "no input named nothing_here (--list-inputs shows them)"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"--headless", "--frames", "3", "--input", std::string("device=") + c.device}, "",
                                  ZELM_BINARY, "", server.env());
        EXPECT_EQ(r.exit_code, 2) << c.device;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The server dies during the intro, before the card's first read: the run
// goes on in silence and --stats counts no frame lost by the card.
TEST_P(SoundServerTest, AServerThatDiesBeforeTheLoopCostsTheCardNoFrames)
{
    START_SERVER(server);
    pid_t player = server.play_tone(440, 10.0);
    ASSERT_GT(player, 0);
    // The intro's waits last five seconds of real time with a live input; the
    // stream has filled the ring many times over by the fourth.
    std::thread killer([&] {
        std::this_thread::sleep_for(4000ms);
        server.stop();
    });
    RunResult r = run_program({"--headless", "--frames", "20", "--input", "monitor", "--stats"}, "", ZELM_BINARY, "",
                              server.env(), 60);
    killer.join();
    end_process(player);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("zelm: input monitor failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stats: passes 20\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stats: card ring underruns 0 overruns 0\n"), std::string::npos) << r.err;
}

// What --stats tells of the line-in fed by the server: the ring's fill, the
// clock correction, and what was lost or missing.
TEST_P(SoundServerTest, StatsReportTheLineInsFillCorrectionAndLosses)
{
    START_SERVER(server);
    pid_t player = server.play_tone(440, 20.0);
    ASSERT_GT(player, 0);
    RunResult r = run_program(
        {"--headless", "--input", "monitor", "--frames", "350", "--stats", "--keys", "Esc@start Esc@start Esc@start"},
        "", ZELM_BINARY, "", server.env());
    end_process(player);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    double mean = -1, low = -1, high = -1, target = -1, ppm = 1e9, from = 0, to = 0;
    const unsigned long long unread = ~0ull;
    unsigned long long lost = unread, missing = unread;
    for (auto& line : lines_of(r.err)) {
        std::sscanf(line.c_str(), "stats: line-in fill ms mean %lf min %lf max %lf target %lf", &mean, &low, &high,
                    &target);
        std::sscanf(line.c_str(), "stats: line-in clock correction ppm %lf (from %lf to %lf)", &ppm, &from, &to);
        std::sscanf(line.c_str(), "stats: line-in frames lost %llu missing %llu", &lost, &missing);
    }
    ASSERT_GE(mean, 0) << r.err;
    EXPECT_LE(low, mean);
    EXPECT_LE(mean, high);
    // Some backlog, and on average less than a tenth of a second even while
    // the start-up's lump is being worked off.
    EXPECT_GT(target, 0.5);
    EXPECT_LT(mean, 90);
    EXPECT_LE(std::fabs(ppm), 2000) << r.err;
    EXPECT_LE(from, to);
    // (Whether a loaded machine loses frames is for the long runs to show.)
    EXPECT_NE(lost, unread) << r.err;
    EXPECT_NE(missing, unread) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest, testing::Values("pulseaudio", "pipewire"),
                         [](const auto& info) { return info.param; });

}  // namespace
