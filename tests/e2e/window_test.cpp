// The program in a real window under Xvfb: the picture's shape on the screen,
// and closing the window as a user does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "host/window/window_host.h"
#include "support/run_zelm.h"
#include "support/xvfb.h"

namespace {

struct Background {
    pid_t pid = -1;
    std::string out_path;
    ~Background()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// `present`: the path by ZELM_PRESENT, or empty for the program's own choice.
void start_zelm(Background& b, const std::vector<std::string>& args, const std::string& display,
                const std::string& out_path, const std::string& present = "")
{
    b.out_path = out_path;
    b.pid = fork();
    if (b.pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((out_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (present.empty()) unsetenv("ZELM_PRESENT");
        else setenv("ZELM_PRESENT", present.c_str(), 1);
        // Under the sanitizers the GL driver's leaks can be matched only with
        // the slow unwinder, which makes every allocation of its drawing crawl;
        // the other paths check our leaks, so a renderer run skips the check.
        if (present == "renderer" && getenv("ASAN_OPTIONS")) {
            setenv("ASAN_OPTIONS", "detect_leaks=0:detect_stack_use_after_return=1", 1);
            unsetenv("GALLIUM_DRIVER");
        }
        std::vector<char*> argv{(char*)ZELM_BINARY};
        for (auto& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(ZELM_BINARY, argv.data());
        _exit(127);
    }
}

// The exit code once the process has ended within `span`, else -1 (still running).
int wait_exit_within(pid_t pid, std::chrono::milliseconds span)
{
    auto end = std::chrono::steady_clock::now() + span;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

// Each thread of a running process: its name, state and where it waits in the kernel.
std::string thread_states(pid_t pid)
{
    std::string text;
    std::error_code ec;
    for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string name = read_file((task.path() / "comm").string());
        std::string stat = read_file((task.path() / "stat").string());
        size_t paren = stat.rfind(')');
        std::string state = paren != std::string::npos && paren + 2 < stat.size() ? stat.substr(paren + 2, 1) : "?";
        if (!name.empty() && name.back() == '\n') name.pop_back();
        text += "  " + name + " " + state + " " + read_file((task.path() / "wchan").string()) + "\n";
    }
    return text;
}

int wait_exit(pid_t pid, int seconds)
{
    int code = wait_exit_within(pid, std::chrono::seconds(seconds));
    if (code < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return code;
}

// The intro's title in the window: its extent on the screen, against its
// extent in the picture, gives the pixel shape.
void expect_four_to_three(const Xvfb& x, const std::string& dir)
{
    // The window appears when graphics mode begins; the intro's title shows for two seconds.
    std::string geometry;
    for (int i = 0; i < 600 && geometry.empty(); i++) {
        RunResult info = run_program({"-display", x.display(), "-name", window_title}, "", "/usr/bin/xwininfo");
        if (info.exit_code == 0) geometry = info.out;
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(geometry.empty()) << "no window";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex(R"(Width: (\d+)[\s\S]*Height: (\d+))")));
    EXPECT_EQ(std::stoi(m[1]), 960);
    EXPECT_EQ(std::stoi(m[2]), 720);
    std::smatch at;
    ASSERT_TRUE(std::regex_search(
        geometry, at, std::regex(R"(Absolute upper-left X:\s+(\d+)[\s\S]*Absolute upper-left Y:\s+(\d+))")));
    std::string crop = "960x720+" + at[1].str() + "+" + at[2].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    RunResult shot = run_program(
        {"-display", x.display(), "-window", "root", "-crop", crop, "-depth", "8", "rgb:" + dir + "/shot.rgb"}, "",
        "/usr/bin/import");
    ASSERT_EQ(shot.exit_code, 0) << shot.err;

    // The intro's texts on the dark blue background.
    std::string rgb = read_file(dir + "/shot.rgb");
    ASSERT_EQ(rgb.size(), 960u * 720u * 3u);
    int min_x = 960, max_x = -1, min_y = 720, max_y = -1;
    for (int y = 0; y < 720; y++)
        for (int x = 0; x < 960; x++) {
            const unsigned char* p = (const unsigned char*)rgb.data() + (y * 960 + x) * 3;
            bool background = p[0] == 0 && p[1] == 0 && (p[2] == 85 || p[2] == 0);
            if (background) continue;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    ASSERT_GE(max_x, 0) << "nothing drawn";
    // In the picture the texts span columns 73..245 and rows 80..176.
    double sx = (max_x - min_x + 1) / 173.0, sy = (max_y - min_y + 1) / 97.0;
    EXPECT_NEAR(sx / sy, 1 / 1.2, 0.03) << "sx " << sx << " sy " << sy;
    EXPECT_NEAR(sy, (720 - 2 * 18) / 200.0, 0.05);  // a border of a fortieth on each side
}

// A random-mode run in a window on its own Xvfb, presented by the path named
// by the test's parameter.
class WindowRun : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "x11" && !ZELM_WITH_X11) GTEST_SKIP() << "zelm is built without X11";
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        dir = make_temp_dir("window");
        start_zelm(z, {"MUTE"}, x.display(), dir + "/out.txt", GetParam());
    }

    // The run has ended; its closing lines are the last of standard output,
    // and the path asked for was the one taken.
    void expect_closing_lines()
    {
        z.pid = -1;
        std::string out = read_file(z.out_path);
        EXPECT_NE(out.find("ZELM is a VEXTRAL production. Thanks for watching!\nVEXTRAL, ZELM V1.42.23111998\n\n"),
                  std::string::npos)
            << out;
        std::string err = read_file(z.out_path + ".err");
        EXPECT_EQ(err.find("presenting through the window surface"), std::string::npos) << err;
    }

    Xvfb x;
    std::string dir;
    Background z;
};

TEST_P(WindowRun, ShowsThePictureAtFourToThreeAndClosingEndsTheRun)
{
    expect_four_to_three(x, dir);
    ASSERT_EQ(run_program({window_title, "10"}, "", X11_CLOSE_TOOL, "", {"DISPLAY=" + x.display()}).exit_code, 0);
    ASSERT_EQ(wait_exit(z.pid, 20), 0);
    expect_closing_lines();
}

// Keys typed into the window: Escape, pressed until the start-up pause and
// the intro have taken theirs, ends the loop.
TEST_P(WindowRun, KeysTypedIntoTheWindowReachTheProgram)
{
    int code = -1;
    for (int i = 0; i < 100 && code < 0; i++) {
        run_program({"search", "--name", "^ZELM - ", "windowfocus", "--sync", "key", "Escape"}, "", "/usr/bin/xdotool",
                    "", {"DISPLAY=" + x.display()});
        code = wait_exit_within(z.pid, std::chrono::milliseconds(300));
    }
    ASSERT_EQ(code, 0);
    expect_closing_lines();
}

// Another client destroys the window, or kills our connection to the server:
// the run ends as closing the window does, without an X error.
TEST_P(WindowRun, AWindowDestroyedFromOutsideEndsTheRunAsClosingDoes)
{
    if (!ZELM_WITH_X11) GTEST_SKIP() << "watching the window from outside needs zelm built with X11";
    for (const char* how : {"windowclose", "windowkill"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "windowkill") {
            // Xlib's records of a connection killed from outside (the shared
            // picture's GC among them) can be freed only through it.
            if (std::string(GetParam()) == "x11" && getenv("ASAN_OPTIONS"))
                setenv("ASAN_OPTIONS", "detect_leaks=0:detect_stack_use_after_return=1", 1);
            start_zelm(z, {"MUTE"}, x.display(), dir + "/out.txt", GetParam());
        }
        // SDL's renderer makes its window anew once: a window destroyed before
        // that is replaced by the new one, so the window is destroyed until the
        // run ends, within a deadline well inside the suite's own.
        int code = -1;
        constexpr int limit_s = 120;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
        while (code < 0 && std::chrono::steady_clock::now() < deadline) {
            run_program({"search", "--sync", "--name", "^ZELM - ", how}, "", "/usr/bin/xdotool", "",
                        {"DISPLAY=" + x.display()}, 10);
            code = wait_exit_within(z.pid, std::chrono::milliseconds(1500));
        }
        std::string threads = code < 0 ? thread_states(z.pid) : "";
        if (code < 0) wait_exit(z.pid, 1);
        ASSERT_EQ(code, 0) << "still running after " << limit_s << " s; its threads:\n"
                           << threads << "its standard error:\n"
                           << read_file(dir + "/out.txt.err");
        expect_closing_lines();
        EXPECT_EQ(read_file(dir + "/out.txt.err"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(EachPath, WindowRun, ::testing::Values("surface", "renderer", "x11"),
                         [](const auto& info) { return std::string(info.param); });

// openbox on a test's display, ready once it has taken the screen over.
struct WindowManager {
    pid_t pid = -1;
    bool ready = false;
    explicit WindowManager(const std::string& display)
    {
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && !ready; i++) {
            RunResult r = run_program({"-m"}, "", "/usr/bin/wmctrl", "", {"DISPLAY=" + display}, 5);
            ready = r.exit_code == 0 && r.out.find("Openbox") != std::string::npos;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~WindowManager()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The ends of a window run that no key brings, by the path of the test's parameter.
class WindowEnd : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!ZELM_WITH_X11) GTEST_SKIP() << "watching the window from outside needs zelm built with X11";
        dir = make_temp_dir("window-end");
    }

    // The window is there (SDL names it before it shows it). xdotool fails
    // when a window it found goes before it has read it (SDL's renderer makes
    // its window anew): it is asked again.
    static void wait_for_window(const Xvfb& x)
    {
        RunResult found;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do
            found = run_program({"search", "--sync", "--name", "^ZELM - "}, "", "/usr/bin/xdotool", "",
                                {"DISPLAY=" + x.display()}, 20);
        while (found.exit_code != 0 && std::chrono::steady_clock::now() < end);
        ASSERT_EQ(found.exit_code, 0) << "no window";
    }

    // The run has ended: the system's closing lines, and nothing on standard error but `err`.
    void expect_ended_as_escape_does(const std::string& err = "")
    {
        std::string out = read_file(dir + "/out.txt");
        EXPECT_NE(out.find("Thanks for watching!\nVEXTRAL, ZELM V1.42.23111998\n\n"), std::string::npos) << out;
        EXPECT_EQ(read_file(dir + "/out.txt.err"), err);
    }

    std::string dir;
};

// Another client destroys the window (xdotool windowclose) at some moment of
// the run: under a window manager and without one the run ends within two
// seconds as closing the window does, the same when a SIGTERM follows the
// destroy at once. (A window destroyed while SDL's renderer makes it anew is
// replaced: the destroy is repeated until the run ends.)
TEST_P(WindowEnd, ADestroyedWindowEndsTheRunWithinTwoSecondsWithOrWithoutAWindowManager)
{
    struct Try {
        double after_s;  // from the window's appearing
        bool sigterm;
    };
    for (bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
        Xvfb x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        std::optional<WindowManager> manager;
        if (managed) {
            manager.emplace(x.display());
            ASSERT_TRUE(manager->ready) << "openbox did not start";
        }
        std::vector<Try> tries = {{0.0, false}, {1.0, true}};
        if (managed) tries = {{0.0, false}, {0.3, false}, {0.8, true}, {1.5, false}, {3.0, true}};
        for (const Try& t : tries) {
            SCOPED_TRACE("destroyed " + std::to_string(t.after_s) + " s in" + (t.sigterm ? ", then SIGTERM" : ""));
            Background z;
            start_zelm(z, {"MUTE"}, x.display(), dir + "/out.txt", GetParam());
            wait_for_window(x);
            std::this_thread::sleep_for(std::chrono::duration<double>(t.after_s));
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            int code = -1;
            for (bool first = true; code < 0 && std::chrono::steady_clock::now() < end; first = false) {
                run_program({"search", "--name", "^ZELM - ", "windowclose"}, "", "/usr/bin/xdotool", "",
                            {"DISPLAY=" + x.display()}, 2);
                if (first && t.sigterm) kill(z.pid, SIGTERM);
                code = wait_exit_within(z.pid, std::chrono::milliseconds(200));
            }
            if (code < 0)
                code = wait_exit_within(z.pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   end - std::chrono::steady_clock::now()));
            std::string threads = code < 0 ? thread_states(z.pid) : "";
            ASSERT_GE(code, 0) << "still running 2 s after the destroy; its threads:\n"
                               << threads << "its standard error:\n"
                               << read_file(dir + "/out.txt.err");
            z.pid = -1;
            if (t.sigterm) EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
            else EXPECT_EQ(code, 0);
            expect_ended_as_escape_does();
        }
    }
}

// The X server goes away in the middle of a run: one line says so, the run
// ends as Escape does, with exit code 1.
TEST_P(WindowEnd, AnXServerThatGoesAwayEndsTheRunWithOneLineAndExitCodeOne)
{
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    Background z;
    start_zelm(z, {"MUTE"}, x.display(), dir + "/out.txt", GetParam());
    wait_for_window(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    x.stop();
    int code = wait_exit_within(z.pid, std::chrono::seconds(2));
    if (code < 0) wait_exit(z.pid, 1);
    z.pid = -1;
    ASSERT_EQ(code, 1);
    expect_ended_as_escape_does("zelm: lost the display " + x.display() + ": its X server went away\n");
}

INSTANTIATE_TEST_SUITE_P(EachPath, WindowEnd, ::testing::Values("surface", "renderer", "x11"),
                         [](const auto& info) { return std::string(info.param); });

// A server that cannot attach our shared memory answers with an X error; the
// picture then goes through the window surface, with one line on stderr.
// Ctrl+Up and Ctrl+Down in the window step the line-in's level by 3 dB, each
// step said on the terminal; the program's keys are not disturbed by them.
TEST(Window, CtrlUpAndDownStepTheLineInsLevel)
{
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string dir = make_temp_dir("window-level");
    Background z;
    start_zelm(z, {"--input", "tone=1000", "--gain", "6"}, x.display(), dir + "/out.txt");
    auto keys = [&](std::vector<std::string> names) {
        std::vector<std::string> args = {"search", "--sync", "--name", "^ZELM - ", "windowfocus", "--sync", "key"};
        args.insert(args.end(), names.begin(), names.end());
        return run_program(args, "", "/usr/bin/xdotool", "", {"DISPLAY=" + x.display()}, 20).exit_code;
    };
    ASSERT_EQ(keys({"ctrl+Up", "ctrl+Up", "ctrl+Down"}), 0);
    std::string said;
    for (int i = 0; i < 100 && said.find("+9.0 dB\nzelm: line-in level +12.0") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        said = read_file(dir + "/out.txt.err");
    }
    int code = -1;
    for (int i = 0; i < 100 && code < 0; i++) {
        keys({"Escape"});
        code = wait_exit_within(z.pid, std::chrono::milliseconds(300));
    }
    z.pid = -1;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir + "/out.txt.err"),
              "zelm: line-in level +9.0 dB\nzelm: line-in level +12.0 dB\nzelm: line-in level +9.0 dB\n");
}

TEST(Window, AnXErrorOnSharedMemoryFallsBackToTheWindowSurface)
{
    if (!ZELM_WITH_X11) GTEST_SKIP() << "zelm is built without X11";
    Xvfb x(true);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string dir = make_temp_dir("window-fallback");
    Background z;
    start_zelm(z, {"MUTE"}, x.display(), dir + "/out.txt", "x11");
    expect_four_to_three(x, dir);
    ASSERT_EQ(run_program({window_title, "10"}, "", X11_CLOSE_TOOL, "", {"DISPLAY=" + x.display()}).exit_code, 0);
    ASSERT_EQ(wait_exit(z.pid, 20), 0);
    z.pid = -1;
    std::vector<std::string> lines = lines_of(read_file(dir + "/out.txt.err"));
    int fallbacks = 0;
    for (const std::string& line : lines)
        if (line.find("zelm: presenting through X11 shared memory failed (X error: BadAccess") == 0 &&
            line.find("; presenting through the window surface") != std::string::npos)
            fallbacks++;
    EXPECT_EQ(fallbacks, 1) << read_file(dir + "/out.txt.err");
}

// Xvfb has no GPU: the program's own choice of path must not load OpenGL
// (Mesa's software rasteriser starts a thread a core and stays for the run),
// and a thread beside the system's own carries a name that says whose it is.
TEST(Window, WithoutAGpuTheOwnChoiceLoadsNoOpenGL)
{
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string dir = make_temp_dir("window-no-gl");
    Background z;
    start_zelm(z, {"MUTE"}, x.display(), dir + "/out.txt");
    bool shown = false;
    for (int i = 0; i < 600 && !shown; i++) {
        shown = run_program({"-display", x.display(), "-name", window_title}, "", "/usr/bin/xwininfo").exit_code == 0;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few pictures presented
    std::string proc = "/proc/" + std::to_string(z.pid);
    std::string maps = read_file(proc + "/maps");
    ASSERT_NE(maps.find("libSDL2"), std::string::npos) << "cannot read " << proc << "/maps";
    for (const char* gl : {"libGL.so", "libGLX", "libEGL", "libOpenGL", "swrast_dri", "libLLVM", "libvulkan"})
        EXPECT_EQ(maps.find(gl), std::string::npos) << gl << " is loaded";
    int threads = 0;
    for (auto& task : std::filesystem::directory_iterator(proc + "/task")) {
        threads++;
        if (task.path().filename() == std::to_string(z.pid)) continue;
        std::string name = read_file(task.path().string() + "/comm");
        EXPECT_NE(name, "zelm\n") << "a thread without a name of its own";
        EXPECT_EQ(name.rfind("llvmpipe", 0), std::string::npos) << name;
    }
    EXPECT_LE(threads, 2) << "threads beyond the system's and SDL's own";
    ASSERT_EQ(run_program({window_title, "10"}, "", X11_CLOSE_TOOL, "", {"DISPLAY=" + x.display()}).exit_code, 0);
    ASSERT_EQ(wait_exit(z.pid, 20), 0);
    z.pid = -1;
    std::string err = read_file(dir + "/out.txt.err");
    EXPECT_EQ(err.find("presenting through the window surface"), std::string::npos) << err;
}

// The sound libraries' own lines about the machine (ALSA's, with no sound
// card and no server) stay out of the terminal; only ours reach it.
TEST(Window, LibrariesSayNothingOfTheirOwnOnStandardError)
{
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string dir = make_temp_dir("quiet");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<short> frames(44100 * 2, 0);
    SNDFILE* file = sf_open((dir + "/quiet.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_short(file, frames.data(), 44100);
    sf_close(file);
    RunResult r = run_program(
        {"--input", dir + "/quiet.wav", "--frames", "5"}, "", ZELM_BINARY, "",
        {"DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + dir + "/none", "PULSE_SERVER=unix:" + dir + "/none"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (auto& line : lines_of(r.err)) EXPECT_EQ(line.rfind("zelm: ", 0), 0u) << line;
}

TEST(Window, WithoutADisplayTheRunEndsWithAClearMessage)
{
    RunResult r = run_program({"MUTE"}, "", ZELM_BINARY, "", {"DISPLAY=:9999", "WAYLAND_DISPLAY=zelm-none"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("zelm: cannot open a window: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless runs without one"), std::string::npos) << r.err;
}

}  // namespace
