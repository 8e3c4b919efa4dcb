// An internet radio as the line-in: an icecast2 server of the test's own on
// 127.0.0.1, fed by ffmpeg with a tone. The tone's bar shows; the source
// stopped and another started, the input comes back by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/audio/audio_signal.h"
#include "host/audio/audio_source.h"
#include "support/icecast_server.h"
#include "support/run_zelm.h"
#include "support/spectrum_bars.h"

namespace {

using Clock = std::chrono::steady_clock;

// zelm in the background, what it says into a file.
struct Zelm {
    pid_t pid = -1;
    std::string err_path;
    Zelm(std::vector<std::string> args, const std::string& err) : err_path(err)
    {
        args.insert(args.begin(), ZELM_BINARY);
        pid = start_program(args, err);
    }
    ~Zelm()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::string said() const { return read_file(err_path); }
};

// Waits up to `seconds` for `done`, checking every 100 ms.
template <class Done>
bool within(double seconds, Done done)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The newest dump after pass `after` whose tallest bar is `bin`; its pass, or -1.
int dump_showing(const std::string& dir, int bin, int after)
{
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        int pass = std::atoi(name.substr(6, 6).c_str());
        if (pass > after && tallest_bar_of(e.path().string()) == bin) return pass;
    }
    return -1;
}

int newest_dump(const std::string& dir)
{
    int newest = -1;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        newest = std::max(newest, std::atoi(e.path().filename().string().substr(6, 6).c_str()));
    return newest;
}

TEST(RadioInput, AStationsToneShowsAndTheInputComesBackWhenItDoes)
{
    std::string dir = make_temp_dir("radio");
    IcecastServer server(dir);
    ASSERT_TRUE(server.running()) << server.why();
    auto first = std::make_unique<ToneSender>(server, "radio", 1000, dir + "/first.log");
    ASSERT_TRUE(server.wait_live("radio", 10)) << read_file(dir + "/first.log");

    std::string dumps = dir + "/dumps";
    Zelm z({"--headless", "--input", server.listen_url("radio"), "--keys", "C@1 F2@1", "--frames", "4000", "--dump",
            dumps, "--dump-every", "35"},
           dir + "/zelm.err");
    // 1000 Hz: bin 23, on the radio's clock as the card's.
    ASSERT_TRUE(within(30, [&] { return dump_showing(dumps, 23, 0) >= 0; })) << z.said();

    first->stop();
    const std::string url = server.listen_url("radio");
    ASSERT_TRUE(within(10, [&] { return z.said().find("zelm: input " + url + " dropped (") != std::string::npos; }))
        << z.said();
    ToneSender second(server, "radio", 2000, dir + "/second.log");
    ASSERT_TRUE(within(20, [&] { return z.said().find("zelm: input " + url + " is back\n") != std::string::npos; }))
        << z.said();
    int back_at = newest_dump(dumps);
    // 2000 Hz: bin 46, from the station's second source.
    EXPECT_TRUE(within(10, [&] { return dump_showing(dumps, 46, back_at) >= 0; })) << z.said();
    std::vector<std::string> host_lines;
    for (auto& line : lines_of(z.said()))
        if (line.rfind("zelm: ", 0) == 0) host_lines.push_back(line);
    EXPECT_EQ(host_lines.size(), 2u) << "one line as it goes, one as it comes back: " << z.said();
}

// In a window the radio is played too (here to SDL's disk driver, which
// writes what it gets at a sound card's pace), and the card hears what the
// speakers got: the station's tone, on the card's clock.
TEST(RadioInput, PlayedTheCardHearsWhatTheSpeakersGet)
{
    std::string dir = make_temp_dir("radio-played");
    IcecastServer server(dir);
    ASSERT_TRUE(server.running()) << server.why();
    ToneSender tone(server, "radio", 1000, dir + "/tone.log");
    ASSERT_TRUE(server.wait_live("radio", 10)) << read_file(dir + "/tone.log");
    std::string speakers = dir + "/speakers.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", speakers.c_str(), 1);
    std::vector<float> heard;
    {
        auto source = open_audio_source(server.listen_url("radio"), AudioSourceSettings{false});
        EXPECT_EQ(source->describe(), server.listen_url("radio") + " (mp3float, 44100 Hz, 1 channel), played");
        EXPECT_TRUE(source->live());
        source->start();
        heard = read_in_real_time(*source, std::chrono::seconds(3));
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_GT(heard.size(), 44100u * 2) << "the card got little of the radio";
    // The last second: 1000 Hz, give or take what the clocks' steering allows.
    std::vector<float> last(heard.end() - 44100 * 2, heard.end());
    EXPECT_NEAR(rising_crossings_hz(last, 0), 1000, 5);
    EXPECT_NEAR(rising_crossings_hz(last, 1), 1000, 5);
    EXPECT_GT(read_file(speakers).size(), 44100u * 8) << "the speakers got a second of it at least";
}

TEST(RadioInput, AStationThatCannotBeReachedAtTheStartIsABadInput)
{
    std::string dir = make_temp_dir("radio-none");
    IcecastServer server(dir);
    ASSERT_TRUE(server.running()) << server.why();
    // clang-format off
    struct Case { std::string url, says; } cases[] = {
        {server.listen_url("nothing-here"), "404"},
        {"http://127.0.0.1:1/radio", "Connection refused"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"--headless", "--frames", "3", "--input", c.url}, "", ZELM_BINARY, "", {}, 30);
        EXPECT_EQ(r.exit_code, 2) << c.url;
        ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("zelm: cannot read input " + c.url + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
