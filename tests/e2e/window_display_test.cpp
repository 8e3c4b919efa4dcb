// The window against the screen it is on, under Xvfb without a window
// manager: how often it presents, and full screen by Alt+Enter.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "host/window/window_host.h"
#include "support/run_zelm.h"
#include "support/xvfb.h"

namespace {

// The number after `key` on the --stats line that has it, or -1.
double stat_after(const std::string& err, const std::string& key)
{
    for (auto& line : lines_of(err)) {
        size_t at = line.find(key);
        if (line.rfind("stats: ", 0) == 0 && at != std::string::npos) return std::atof(line.c_str() + at + key.size());
    }
    return -1;
}

// A screen of 60 Hz gets 60 pictures a second, the newest of the passes in
// each refresh, while the system goes on at its own 70 passes.
TEST(WindowDisplay, PresentsAtMostAtTheScreensRate)
{
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    RunResult r = run_program({"--input", "tone=440", "--present-rate", "60", "--frames", "280", "--stats"}, "",
                              ZELM_BINARY, "", {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"}, 60);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    double pictures = stat_after(r.err, ", a second "), passes = stat_after(r.err, "passes a second ");
    EXPECT_EQ(stat_after(r.err, ", at most "), 60) << r.err;
    EXPECT_LE(pictures, 61) << r.err;
    // 60 on a quiet machine; one busy with other suites wakes the system
    // late now and then, and a refresh with no pass ending in it shows none.
    EXPECT_GE(pictures, 45) << r.err;
    EXPECT_GT(passes, pictures + 5) << "the system is held to the window's rate\n" << r.err;
}

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
};

Geometry window_geometry(const Xvfb& x)
{
    RunResult info = run_program({"-display", x.display(), "-name", window_title}, "", "/usr/bin/xwininfo");
    Geometry g;
    std::smatch m;
    if (info.exit_code == 0 &&
        std::regex_search(info.out, m,
                          std::regex(R"(Absolute upper-left X:\s+(\d+)[\s\S]*Absolute upper-left Y:\s+(\d+)[\s\S]*)"
                                     R"(Width: (\d+)[\s\S]*Height: (\d+))")))
        g = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    return g;
}

// The columns and rows of the screen that are neither black nor the intro's
// dark blue: the intro's texts.
struct Extent {
    int min_x = 1 << 20, max_x = -1, min_y = 1 << 20, max_y = -1;
};

Extent texts_on_screen(const Xvfb& x, const std::string& dir)
{
    RunResult shot = run_program(
        {"-display", x.display(), "-window", "root", "-depth", "8", "rgb:" + dir + "/shot.rgb"}, "", "/usr/bin/import");
    Extent e;
    if (shot.exit_code != 0) return e;
    std::string rgb = read_file(dir + "/shot.rgb");
    if (rgb.size() != 1280u * 1024u * 3u) return e;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1280; x++) {
            const unsigned char* p = (const unsigned char*)rgb.data() + (y * 1280 + x) * 3;
            if (p[0] == 0 && p[1] == 0 && (p[2] == 85 || p[2] == 0)) continue;
            e.min_x = std::min(e.min_x, x);
            e.max_x = std::max(e.max_x, x);
            e.min_y = std::min(e.min_y, y);
            e.max_y = std::max(e.max_y, y);
        }
    return e;
}

class WindowFullScreen : public ::testing::TestWithParam<const char*> {};

// With nobody to act on SDL's wish, Alt+Enter makes the window cover the
// screen itself, and the picture is laid out for the size it then has (the
// intro's texts at the scale of the whole screen); again, and it is back.
TEST_P(WindowFullScreen, AltEnterWithoutAWindowManagerFillsTheScreen)
{
    if (std::string(GetParam()) == "x11" && !ZELM_WITH_X11) GTEST_SKIP() << "zelm is built without X11";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string dir = make_temp_dir("full-screen");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("ZELM_PRESENT", GetParam(), 1);
        execl(ZELM_BINARY, ZELM_BINARY, "--input", "tone=440", (char*)nullptr);
        _exit(127);
    }
    Geometry g;
    for (int i = 0; i < 600 && g.w < 0; i++) {  // the renderer on a busy machine takes its time
        g = window_geometry(x);
        if (g.w < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(g.w, 960);
    auto alt_enter_until_width = [&](int width) {
        run_program({"search", "--name", "^ZELM - ", "key", "--window", "%1", "alt+Return"}, "", "/usr/bin/xdotool", "",
                    {"DISPLAY=" + x.display()});
        Geometry now = window_geometry(x);
        for (int i = 0; i < 40 && now.w != width; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            now = window_geometry(x);
        }
        return now;
    };
    g = alt_enter_until_width(1280);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.w, 1280);
    EXPECT_EQ(g.h, 1024);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // In the picture the texts span columns 73..245 and rows 80..176; the
    // picture is 1216x912 inside a border of a fortieth.
    Extent e = texts_on_screen(x, dir);
    EXPECT_NEAR(e.min_x, 32 + 73 * 1216 / 320, 4);
    EXPECT_NEAR(e.max_x, 32 + 246 * 1216 / 320, 4);
    EXPECT_NEAR(e.min_y, 56 + 80 * 912 / 200, 5);
    EXPECT_NEAR(e.max_y, 56 + 177 * 912 / 200, 5);
    g = alt_enter_until_width(960);
    EXPECT_EQ(g.w, 960);
    EXPECT_EQ(g.h, 720);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(EachPath, WindowFullScreen, ::testing::Values("surface", "renderer", "x11"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
