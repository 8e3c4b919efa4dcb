// What a user who tries to break the program meets: more keys than the
// buffer holds, numbers in odd spellings, card settings the driver never
// tries, full disks, pipes without a writer, escape sequences in what it
// repeats.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/include_list.h"
#include "support/run_zelm.h"

namespace {

std::string repeated(const std::string& word, int times)
{
    std::string s;
    for (int i = 0; i < times; i++) s += word + " ";
    return s;
}

bool has_line(const std::string& text, const std::string& line)
{
    for (auto& l : lines_of(text))
        if (l == line) return true;
    return false;
}

TEST(ScriptedKeys, KeysThatFindTheBufferFullWaitForRoomAndTheFramesEscapeStillEnds)
{
    // One key is read a pass; start-up reads three.
    // clang-format off
    struct Case { std::string keys, frames; const char* passes; } cases[] = {
        {repeated("x@2", 15), "3", "18"},                   // the Escape waits behind fifteen keys
        {repeated("x@2", 40), "3", "43"},
        {repeated("x@start", 15) + "Esc@start", "100", "13"},  // the sixteenth key at start is the Escape
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"MUTE", "--headless", "--stats", "--frames", c.frames, "--keys", c.keys}, "",
                                  ZELM_BINARY, "", {}, 30);
        EXPECT_EQ(r.exit_code, 0) << c.keys << "\n" << r.err;
        EXPECT_TRUE(has_line(r.err, std::string("stats: passes ") + c.passes)) << c.keys << "\n" << r.err;
    }
}

TEST(CommandLineNumbers, ALeadingZeroIsDecimalAnd0xHexadecimal)
{
    for (auto [frames, passes] : {std::pair{"010", "10"}, {"08", "8"}, {"0x0A", "10"}, {"0009", "9"}}) {
        RunResult r = run_program({"MUTE", "--headless", "--stats", "--frames", frames});
        EXPECT_EQ(r.exit_code, 0) << frames << "\n" << r.err;
        EXPECT_TRUE(has_line(r.err, std::string("stats: passes ") + passes)) << frames << "\n" << r.err;
    }
    for (const char* bad : {"+5", " 5", "5 ", "0x", "99999999999999999999999"}) {
        RunResult r = run_program({"MUTE", "--headless", "--frames", bad});
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_NE(r.err.find("--frames needs a whole number"), std::string::npos) << bad << "\n" << r.err;
    }
}

TEST(CardSettings, SettingsTheDriverNeverTriesAreNamedOnStderrAndTheRunGoesOn)
{
    const std::string tried =
        ": the driver tests only irq 2 (9), 3, 5, 7, 10 and 11 and dma 0, 1 and 3, so it will not "
        "find this card";
    // clang-format off
    struct Case { const char* card; std::string err_line; const char* found; } cases[] = {
        {"sb16,irq=4", "zelm: --card irq=4" + tried, "find_sb returned: 0"},
        {"sbpro,dma=2", "zelm: --card dma=2" + tried, "find_sb returned: 0"},
        {"sb2,irq=15,dma=2", "zelm: --card irq=15,dma=2" + tried, "find_sb returned: 0"},
        {"sb16,irq=9", "", "find_sb returned: 1"},  // found on the cascade, as IRQ 2
        {"sb16,irq=11,dma=0,hdma=7", "", "find_sb returned: 1"},
        {"none,irq=4", "", "find_sb returned: 0"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"--headless", "--frames", "3", "--input", "silence", "--card", c.card});
        auto err = lines_of(r.err);
        if (c.err_line.empty()) {
            EXPECT_EQ(r.err.find("the driver tests only"), std::string::npos) << c.card << "\n" << r.err;
        } else {
            ASSERT_FALSE(err.empty()) << c.card;
            EXPECT_EQ(err[0], c.err_line) << c.card;
            EXPECT_EQ(r.err.find("the driver tests only", r.err.find('\n')), std::string::npos) << "once: " << r.err;
            // What the driver says then is as before: the defaults after the failed probe.
            EXPECT_TRUE(has_line(r.out, "ZELM: Trying Default-Values (IRQ=5, DMA8=1, DMA16=5, Base=220h)")) << r.out;
        }
        EXPECT_TRUE(has_line(r.out, c.found)) << c.card << "\n" << r.out;
    }
}

TEST(PortTrace, AWriteFailureIsOneLineAndExitCodeTwo)
{
    std::string dir = make_temp_dir("trace-full");
    // A full device, and a file size limit (whose signal zelm ignores, to say what happened).
    std::string limited = "ulimit -f 4; exec \"$0\" \"$@\"";
    // clang-format off
    struct Case { std::vector<std::string> args; std::string program; const char* file; int code; const char* why; } cases[] = {
        {{"MUTE", "--headless", "--frames", "3", "--trace-ports", "/dev/full"}, ZELM_BINARY, "/dev/full", 2,
         "No space left on device"},
        {{"-c", limited, ZELM_BINARY, "MUTE", "--headless", "--frames", "3", "--trace-ports", "trace.txt"}, "/bin/sh",
         "trace.txt", 2, "File too large"},
        // The program's own error keeps its code; the line still comes.
        {{"--headless", "--frames", "3", "--card", "none", "--trace-ports", "/dev/full"}, ZELM_BINARY, "/dev/full", 1,
         "No space left on device"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program(c.args, dir, c.program);
        EXPECT_EQ(r.exit_code, c.code) << c.why << "\n" << r.err;
        std::string line = std::string("zelm: cannot write the port trace ") + c.file + ": " + c.why;
        EXPECT_EQ(lines_of(r.err), std::vector<std::string>{line}) << r.err;
        EXPECT_TRUE(has_line(r.out, "VEXTRAL, ZELM V1.42.23111998") || c.code == 1) << r.out;
    }
}

// The heap places blocks one after another: the shared buffers take their
// 78,784 bytes (in whole paragraphs), the driver's six 24,576 more, and each
// of the driver's allocation failures is a --memory value away.
TEST(HeapSize, EachAllocationFailureOfTheDriverIsReachedWithAMemorySize)
{
    const std::map<int, std::string> says = {{5, "Can't allocate 8 Bit doublebuffer"},
                                             {6, "Can't allocate 16 Bit doublebuffer"},
                                             {7, "Can't allocate 8 Bit DMA Buffer"},
                                             {8, "Can't allocate 16 Bit DMA Buffer"}};
    const uint32_t shared = 78784;
    // clang-format off
    struct Case { uint32_t memory; int code; } cases[] = {
        {shared, 5}, {shared + 2048, 5}, {shared + 4096, 6}, {shared + 12288, 7}, {shared + 16384, 8},
        {shared + 24575, 8}, {shared + 24576, 0},
    };
    // clang-format on
    for (auto c : cases) {
        RunResult r =
            run_program({"--headless", "--frames", "3", "--input", "silence", "--memory", std::to_string(c.memory)});
        EXPECT_EQ(r.exit_code, c.code) << c.memory << "\n" << r.out;
        if (c.code == 0) {
            EXPECT_TRUE(has_line(r.out, "find_sb returned: 1")) << r.out;
            continue;
        }
        // The probe's configuration fails first, then sbinit's with the defaults.
        EXPECT_TRUE(has_line(r.out, "find_sb returned: 0")) << c.memory << "\n" << r.out;
        EXPECT_TRUE(has_line(r.out, "ZELM Error in Module SBDRV in function find_sb()[2]:")) << r.out;
        EXPECT_TRUE(has_line(r.out, "sbinit returned " + std::to_string(c.code))) << r.out;
        EXPECT_TRUE(has_line(r.out, "ZELM Error in Module SBDRV[" + std::to_string(c.code) + "]: " + says.at(c.code)))
            << r.out;
    }
    RunResult random_mode = run_program({"MUTE", "--headless", "--frames", "3", "--memory", std::to_string(shared)});
    EXPECT_EQ(random_mode.exit_code, 0) << random_mode.out;
    RunResult one_short = run_program({"MUTE", "--headless", "--frames", "3", "--memory", std::to_string(shared - 1)});
    EXPECT_EQ(one_short.exit_code, 1);
    EXPECT_TRUE(has_line(one_short.out, "Error: not enough memory to allocate pcximage !")) << one_short.out;
}

// A copy of the program whose own font says it is 8 wide and 12 tall: the
// font loads and the run goes as with the stored one.
TEST(OwnFont, ALargerFontInTheProgramLoadsAndTheRunGoesOn)
{
    std::string program = read_file(ZELM_BINARY);
    size_t record = program.find(std::string(include_list.marker, sizeof include_list.marker));
    ASSERT_NE(record, std::string::npos);
    uint32_t font_at = 0;
    for (int i = 3; i >= 0; i--) font_at = font_at << 8 | (uint8_t)program[record + 33 + i];
    ASSERT_LT(font_at + 27u, program.size());
    program[font_at + 25] = 8;  // behind two format bytes and the 23 of the magic
    program[font_at + 26] = 12;
    std::string dir = make_temp_dir("own-font");
    std::string copy = dir + "/zelm";
    std::ofstream(copy, std::ios::binary) << program;
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    RunResult r = run_program({"MUTE", "--headless", "--frames", "3"}, dir, copy);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "loadfont returned 0")) << r.out;
    EXPECT_TRUE(has_line(r.out, "VEXTRAL, ZELM V1.42.23111998")) << r.out;
}

// A never-installed program in a folder of its own, with the two files its
// first run takes in.
struct FreshProgram {
    std::string dir = make_temp_dir("fresh");
    std::string program = dir + "/zelm";
    std::string logs = make_temp_dir("fresh-logs");
    std::string fresh = read_file(std::string(ZELM_BUILD_DIR) + "/zelm-fresh");
    std::string font = read_file(std::string(ZELM_BUILD_DIR) + "/STDFNT.QFN");
    std::string picture = read_file(std::string(ZELM_BUILD_DIR) + "/ZELM1.PCX");
    // The build installs its zelm from the same fresh program: byte for byte
    // what a first run here makes.
    std::string installed = read_file(ZELM_BINARY);
    FreshProgram()
    {
        std::ofstream(program, std::ios::binary) << fresh;
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        std::ofstream(dir + "/STDFNT.QFN", std::ios::binary) << font;
        std::ofstream(dir + "/ZELM1.PCX", std::ios::binary) << picture;
    }
    std::set<std::string> names() const
    {
        std::set<std::string> n;
        for (auto& e : std::filesystem::directory_iterator(dir)) n.insert(e.path().filename().string());
        return n;
    }
    // Started in the folder, its output into logs/NAME.out and .err.
    // With a barrier (a pipe), it waits until the pipe's write end is closed.
    pid_t start(const std::vector<std::string>& args, const std::string& name, const int* barrier = nullptr) const
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (barrier) close(barrier[1]);
            if (chdir(dir.c_str()) != 0) _exit(126);
            int out = open((logs + "/" + name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((logs + "/" + name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0), dup2(out, 1), dup2(err, 2);
            char go;
            if (barrier && read(barrier[0], &go, 1) < 0) _exit(125);
            std::vector<char*> argv{(char*)program.c_str()};
            for (auto& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    std::string out(const std::string& name) const { return read_file(logs + "/" + name + ".out"); }
};

int exit_code_of(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FirstRuns, CopiesStartedTogetherAllRunAndOneInstalledProgramStays)
{
    const std::vector<std::string> run = {"MUTE", "--headless", "--frames", "3"};
    for (int trial = 0; trial < 12; trial++) {
        FreshProgram p;
        int barrier[2];
        ASSERT_EQ(pipe(barrier), 0);
        std::vector<pid_t> copies;
        for (int i = 0; i < 3; i++) copies.push_back(p.start(run, "copy" + std::to_string(i), barrier));
        close(barrier[0]);
        close(barrier[1]);  // all three go at once
        for (int i = 0; i < 3; i++) {
            std::string name = "copy" + std::to_string(i);
            EXPECT_EQ(exit_code_of(copies[i]), 0) << "trial " << trial << " " << name << "\n" << p.out(name);
            EXPECT_TRUE(has_line(p.out(name), "loadPCX returned 0")) << p.out(name);
            EXPECT_TRUE(has_line(p.out(name), "loadfont returned 0")) << p.out(name);
        }
        EXPECT_EQ(p.names(), (std::set<std::string>{"zelm", "STDFNT.QFN", "ZELM1.PCX"})) << "trial " << trial;
        EXPECT_TRUE(read_file(p.program) == p.installed) << "trial " << trial;
    }
}

// Wherever the first run is stopped in its installation, nothing is left
// beside the program, which stays as it was, and the next run installs it.
TEST(FirstRuns, ARunStoppedDuringTheInstallationLeavesNothingBehind)
{
    for (const char* how : {"SIGTERM", "file size limit"}) {
        FreshProgram p;
        pid_t pid;
        if (std::string(how) == "SIGTERM") {
            // The font is a pipe nobody writes: the installation waits there.
            std::filesystem::remove(p.dir + "/STDFNT.QFN");
            ASSERT_EQ(mkfifo((p.dir + "/STDFNT.QFN").c_str(), 0644), 0);
            pid = p.start({"MUTE", "--headless", "--frames", "3"}, "stopped");
            // Stopped once it has the new program open (a descriptor on a
            // file of the folder that is not the program).
            bool writing = false;
            for (int i = 0; i < 400 && !writing; i++) {
                std::error_code ec;
                for (auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                    std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
                    writing = writing || (to.rfind(p.dir + "/", 0) == 0 && to != p.program);
                }
                if (!writing) usleep(10000);
            }
            EXPECT_TRUE(writing) << "the installation never began";
            kill(pid, SIGTERM);
            EXPECT_EQ(exit_code_of(pid), 128 + SIGTERM);
            std::filesystem::remove(p.dir + "/STDFNT.QFN");
            std::ofstream(p.dir + "/STDFNT.QFN", std::ios::binary) << p.font;
        } else {
            // Writing the new program passes the limit: the write fails as on a
            // full disk (SIGXFSZ is ignored), and the program's own error ends the run.
            pid = fork();
            if (pid == 0) {
                rlimit limit{(rlim_t)p.fresh.size() / 2, (rlim_t)p.fresh.size() / 2};
                setrlimit(RLIMIT_FSIZE, &limit);
                if (chdir(p.dir.c_str()) != 0) _exit(126);
                int null = open("/dev/null", O_RDWR);
                dup2(null, 0), dup2(null, 1), dup2(null, 2);
                execl(p.program.c_str(), p.program.c_str(), "MUTE", "--headless", "--frames", "3", (char*)nullptr);
                _exit(127);
            }
            EXPECT_EQ(exit_code_of(pid), 202) << "the picture cannot be loaded from a program that has none";
        }
        EXPECT_EQ(p.names(), (std::set<std::string>{"zelm", "STDFNT.QFN", "ZELM1.PCX"})) << how;
        EXPECT_TRUE(read_file(p.program) == p.fresh) << how << ": the program changed";
        int code = exit_code_of(p.start({"MUTE", "--headless", "--frames", "3"}, "again"));
        EXPECT_EQ(code, 0) << how << "\n" << p.out("again");
        EXPECT_TRUE(read_file(p.program) == p.installed) << how;
    }
}

// zelm started with its standard error on a pipe the test reads as it comes.
struct Started {
    pid_t pid = -1;
    int err = -1;
    std::string said;
    // Reads standard error until `text` is in it or `seconds` have passed.
    bool wait_for(const std::string& text, int seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (said.find(text) == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{err, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, (int)left.count()) <= 0) return false;
            char buffer[4096];
            ssize_t n = read(err, buffer, sizeof buffer);
            if (n <= 0) return false;
            said.append(buffer, (size_t)n);
        }
        return true;
    }
    int finish()
    {
        wait_for("\x01never said", 60);  // the rest, up to its end
        int status = 0;
        waitpid(pid, &status, 0);
        close(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

Started start_zelm(const std::vector<std::string>& args)
{
    Started s;
    int p[2];
    if (pipe(p) != 0) return s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(p[1], 2);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        std::vector<char*> argv{(char*)ZELM_BINARY};
        for (auto& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(ZELM_BINARY, argv.data());
        _exit(127);
    }
    close(p[1]);
    s.err = p[0];
    return s;
}

TEST(PipeInput, APipeWithoutAWriterIsNamedAfterASecondAndTheRunGoesOnWhenOneComes)
{
    std::string dir = make_temp_dir("fifo");
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string line = "zelm: waiting for a program to write into the pipe " + fifo + "\n";
    // The raw pipe takes samples; a file named as input gets nothing and says why.
    // clang-format off
    struct Case { std::string input; size_t bytes; int code; const char* then; } cases[] = {
        {"raw=" + fifo, 4096, 0, ""},  // less than the pipe holds: the write never waits
        {fifo, 0, 2, "cannot read input"},
    };
    // clang-format on
    for (auto& c : cases) {
        Started z = start_zelm({"--headless", "--frames", "3", "--input", c.input});
        bool said = z.wait_for(line, 20);
        if (!said) {
            kill(z.pid, SIGKILL);  // it would wait for a writer forever
            z.finish();
        }
        ASSERT_TRUE(said) << c.input << ": " << z.said;
        int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        std::vector<char> silence(c.bytes, 0);
        if (c.bytes) {
            EXPECT_EQ(write(writer, silence.data(), silence.size()), (ssize_t)silence.size());
        }
        close(writer);
        EXPECT_EQ(z.finish(), c.code) << c.input << ": " << z.said;
        EXPECT_EQ(z.said.substr(0, line.size()), line) << c.input;
        EXPECT_EQ(z.said.find(line, 1), std::string::npos) << "said once: " << z.said;
        EXPECT_NE(z.said.find(c.then), std::string::npos) << z.said;
    }
    // A plain file is no pipe: nothing is said of waiting.
    std::string raw = dir + "/samples.raw";
    std::ofstream(raw) << std::string(44100 * 4, '\0');
    RunResult r = run_program({"--headless", "--frames", "3", "--input", "raw=" + raw});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("waiting"), std::string::npos) << r.err;
}

// Text from outside that a message repeats (an option's value, a config
// line, a file name, a word) shows its control characters escaped: no
// escape sequence reaches the terminal.
TEST(Messages, RepeatControlCharactersOfOutsideTextEscaped)
{
    const std::string red = "\x1b[31m", title = "\x1b]0;owned\x07";
    std::string dir = make_temp_dir("escapes");
    std::filesystem::create_directories(dir + "/zelm");
    // clang-format off
    struct Case { std::vector<std::string> args; std::string config; std::string shown; } cases[] = {
        {{"--scale", "4" + title}, "", "--scale needs a whole number, not '4\\x1b]0;owned\\x07'"},
        {{"--bogus" + red}, "", "unknown option --bogus\\x1b[31m"},
        {{"--card", "sb16,irq=" + red}, "", "\\x1b[31m"},
        {{"--record", "out" + red + ".avi"}, "", "out\\x1b[31m.avi"},
        {{"--input", "song" + red + ".wav"}, "", "cannot open input song\\x1b[31m.wav: no such file"},
        {{"--input", "silence", "--trace-ports", dir + "/none/" + red}, "", "cannot write " + dir + "/none/\\x1b[31m"},
        {{"song" + red + ".flac"}, "", "song\\x1b[31m.flac"},
        {{"word\r" + red}, "", "word\\x0d\\x1b[31m"},
        {{}, "scale" + red + "\n", "'scale\\x1b[31m' is not an option"},
        {{}, "--input tone=" + red + "\n", "\\x1b[31m"},
        {{}, "--fps \xc2\x9b" "31m\n", "not '\\xc2\\x9b31m'"},  // the one-character CSI, in UTF-8
    };
    // clang-format on
    for (auto& c : cases) {
        std::ofstream(dir + "/zelm/zelm.conf") << c.config;
        std::vector<std::string> args = c.args;
        for (const char* a : {"--headless", "--frames", "3"}) args.push_back(a);
        RunResult r = run_program(args, dir, ZELM_BINARY, "", {"XDG_CONFIG_HOME=" + dir});
        std::string said = r.err;
        EXPECT_NE(said.find(c.shown), std::string::npos) << c.shown << "\n" << said;
        for (char control : {'\x1b', '\x07', '\r'}) EXPECT_EQ(said.find(control), std::string::npos) << c.shown;
        EXPECT_EQ(said.find("\x9b"), std::string::npos) << c.shown;
    }
}

}  // namespace
