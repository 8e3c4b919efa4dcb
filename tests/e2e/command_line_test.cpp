// What a user meets first: the help, the words on the command line, the
// config file, and the errors that say what to do instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/run/config_file.h"
#include "support/run_zelm.h"
#include "support/sound_file.h"

namespace {

// The help line of an option: its name and argument, then the meaning.
std::string help_line(const std::string& help, const std::string& start)
{
    // rfind with position 0 is a prefix test. The added space ends the name, so "  --dump" would
    // not match a line starting "  --dump-every".
    for (auto& l : lines_of(help))
        if (l.rfind(start + " ", 0) == 0) return l;
    // An option without a line gives an empty string, which fails the callers' checks with the
    // option's name.
    return "";
}

TEST(CommandLine, HelpGivesEveryOptionWithItsDefaultTheInputsAndTheKeys)
{
    RunResult help = run_program({"--help"});
    RunResult h = run_program({"-h"});
    ASSERT_EQ(help.exit_code, 0);
    EXPECT_EQ(h.exit_code, 0);
    EXPECT_EQ(h.out, help.out);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: zelm [MUTE] [FILE...] [--input SOURCE]", 0), 0u) << help.out;
    // clang-format off
    struct Case { const char* option; const char* says; } options[] = {
        {"  --input SOURCE", "default monitor"}, {"  --card", "default sb16,base=0x220,irq=5,dma=1,hdma=5"},
        {"  --fps N", "default 70"},           {"  --scale N", "default 3"},
        {"  --memory BYTES", "default 1048576"}, {"  --dump-every K", "default 1"},
        {"  --headless", "virtual clock"},     {"  --no-config", "zelm.conf"},
        {"  --keys", "KEY@start"},             {"  --version", "version"},
    };
    // clang-format on
    for (auto& c : options) {
        std::string line = help_line(help.out, c.option);
        EXPECT_NE(line.find(c.says), std::string::npos) << c.option << ": '" << line << "'";
    }
    for (const char* row :
         {"  raw=PATH, raw=-", "  tone=HZ[:AMP]", "  device=NAME", "  monitor", "  Alt+Enter", "  Escape", "  Space"})
        EXPECT_NE(help_line(help.out, row), "") << row;
    // Each scene by its key, in the keyboard's order.
    struct Scene {
        const char* key;
        const char* title;
    } scenes[] = {
        {"  F1", "the dot scope"},    {"  F6", "the line scope"},       {"  F10", "the waterfall"},
        {"  F12", "the spectrogram"}, {"  Alt+F1", "the level meters"}, {"  Alt+F2", "the cube"},
    };
    size_t last = 0;
    for (auto& s : scenes) {
        std::string line = help_line(help.out, s.key);
        EXPECT_NE(line.find(s.title), std::string::npos) << s.key << ": '" << line << "'";
        size_t at = help.out.find(line);
        EXPECT_GT(at, last) << s.key;
        last = at;
    }
}

TEST(CommandLine, WordsAreTheSystemsAndTheHostSaysWhichItIgnores)
{
    RunResult plain = run_program({"MUTE", "--headless", "--frames", "20"});
    RunResult words = run_program({"foo", "mUtE", "--headless", "--frames", "20"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_EQ(words.exit_code, 0) << words.err;
    EXPECT_EQ(words.out, plain.out) << "MUTE among other words is random mode, as alone";
    EXPECT_EQ(plain.err, "");
    auto err = lines_of(words.err);
    ASSERT_EQ(err.size(), 1u) << words.err;
    EXPECT_EQ(err[0].rfind("zelm: ignoring the word 'foo'", 0), 0u) << err[0];
    // A word meant as a file (an audio file's name, or a path) that is not
    // there is a typo, an error as after --input; nothing runs.
    for (const char* word : {"sogn.flac", "missing.ogg", "./song", "music/song"})
        for (bool mute : {false, true}) {
            std::vector<std::string> args = {word, "--headless", "--frames", "3"};
            if (mute) args.push_back("MUTE");
            RunResult r = run_program(args);
            EXPECT_EQ(r.exit_code, 2) << word;
            EXPECT_EQ(r.err, std::string("zelm: cannot open input ") + word + ": no such file\n");
            EXPECT_EQ(r.out, "");
        }
    // A word like an option that is none stays an error.
    for (const char* word : {"-x", "-", "-help"}) {
        RunResult r = run_program({"MUTE", word, "--headless", "--frames", "3"});
        EXPECT_EQ(r.exit_code, 2) << word;
        EXPECT_NE(r.err.find(std::string("unknown option ") + word), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// An output that is the file of the input, or of the other output, would
// destroy the song or mix two writers: the run is refused before anything
// runs, however the two are named (a link, another spelling), and the song
// stays as it was.
TEST(CommandLine, AnOutputThatIsTheInputOrTheOtherOutputIsRefused)
{
    std::string dir = make_temp_dir("same-file");
    std::string song = dir + "/song.wav";
    const std::string bytes = "RIFF not really a song, but nothing reads it";
    std::ofstream(song) << bytes;
    std::filesystem::create_hard_link(song, dir + "/link.wav");
    std::filesystem::create_symlink(song, dir + "/alias.mkv");
    std::filesystem::create_directories(dir + "/sub");
    const std::string video = dir + "/v.mp4";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--input", song, "--trace-ports", song}, "--trace-ports " + song + " is the input " + song},
        {{song, "--trace-ports", dir + "/./song.wav"}, "--trace-ports " + dir + "/./song.wav is the input " + song},
        {{"--input", song, "--trace-ports", dir + "/link.wav"}, "--trace-ports " + dir + "/link.wav is the input"},
        {{"--input", song, "--record", dir + "/alias.mkv"}, "--record " + dir + "/alias.mkv is the input"},
        {{"--input", "tone=440", "--trace-ports", video, "--record", dir + "/sub/../v.mp4"},
         "--trace-ports " + video + " and --record " + dir + "/sub/../v.mp4 name one file"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--headless", "--frames", "3"});
        RunResult r = run_program(args);
        EXPECT_EQ(r.exit_code, 2) << c.says;
        EXPECT_NE(r.err.find("zelm: " + c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing runs: " << c.says;
        EXPECT_EQ(read_file(song), bytes) << c.says;
        EXPECT_FALSE(std::filesystem::exists(video)) << c.says;
    }
    // Two different files are no clash.
    RunResult r =
        run_program({"--input", "tone=440", "--trace-ports", dir + "/trace.txt", "--headless", "--frames", "3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Gives each test its own config folder and hands it to the program through XDG_CONFIG_HOME, so
// the user's own settings play no part.
class ConfigFile : public testing::Test {
protected:
    void write(const std::string& text)
    {
        std::filesystem::create_directories(dir + "/zelm");
        // Opening the stream truncates the file, so a test can call this repeatedly and each text
        // replaces the last.
        std::ofstream(dir + "/zelm/zelm.conf") << text;
    }
    RunResult run(std::vector<std::string> args, const std::string& xdg = "")
    {
        // args is the function's own copy. The fixed words go behind the options under test, and
        // MUTE keeps the run in random mode.
        for (const char* a : {"MUTE", "--headless", "--frames", "3"}) args.push_back(a);
        return run_program(args, "", ZELM_BINARY, "", {"XDG_CONFIG_HOME=" + (xdg.empty() ? dir : xdg)});
    }
    static std::string heap_line(const RunResult& r)
    {
        auto lines = lines_of(r.out);
        // The tests expect the whole --memory value in this fourth line. Shorter output gives an
        // empty string, which fails the comparison instead of reading past the end.
        return lines.size() > 3 ? lines[3] : "";
    }
    std::string dir = make_temp_dir("config");
};

// --input in the config file more than once plays those files one after
// another; an --input on the command line replaces them all.
TEST_F(ConfigFile, InputsOfTheCommandLineReplaceTheFilesOnes)
{
    std::vector<float> second(44100 * 2, 0.1f);
    for (const char* name : {"/a.wav", "/b.wav", "/c.wav"})
        ASSERT_TRUE(write_sound_file(dir + name, second, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    write("--input " + dir + "/a.wav\n--input " + dir + "/b.wav\n");
    auto run_with = [&](std::vector<std::string> args) {
        for (const char* a : {"--headless", "--frames", "140"}) args.push_back(a);
        return run_program(args, "", ZELM_BINARY, "", {"XDG_CONFIG_HOME=" + dir});
    };
    RunResult both = run_with({});
    ASSERT_EQ(both.exit_code, 0) << both.err;
    EXPECT_EQ(lines_of(both.err).at(0), "zelm: playing 1 of 2: " + dir + "/a.wav");
    RunResult replaced = run_with({"--input", dir + "/c.wav"});
    ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_EQ(replaced.err.find("playing"), std::string::npos) << replaced.err;
}

TEST_F(ConfigFile, HoldsSettingsThatTheCommandLineOverrides)
{
    // Covers a comment, a blank line, surrounding spaces and both ways to give a value. Without
    // MUTE, --card=none would end the run with exit code 1.
    write("# the heap for this machine\n\n  --memory 500000  \n--card=none\n");
    RunResult set = run({});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(heap_line(set), "DEBUG: Free memory 500000");
    RunResult wins = run({"--memory", "600000"});
    EXPECT_EQ(heap_line(wins), "DEBUG: Free memory 600000");
    // Back to the built-in 1048576, although the file still says 500000.
    RunResult ignored = run({"--no-config"});
    EXPECT_EQ(heap_line(ignored), "DEBUG: Free memory 1048576");
    // Without XDG_CONFIG_HOME it lives under HOME.
    std::filesystem::create_directories(dir + "/home/.config");
    // Moving the folder leaves nothing at the old place, so the 500000 below can only come from
    // the one under HOME.
    std::filesystem::rename(dir + "/zelm", dir + "/home/.config/zelm");
    // Calls run_program directly because run() fills in dir when no XDG folder is given.
    RunResult home = run_program({"MUTE", "--headless", "--frames", "3"}, "", ZELM_BINARY, "",
                                 {"XDG_CONFIG_HOME=", "HOME=" + dir + "/home"});
    EXPECT_EQ(heap_line(home), "DEBUG: Free memory 500000");
}

TEST_F(ConfigFile, ABadLineIsAnErrorNamingTheFileAndTheLine)
{
    // clang-format off
    struct Case { const char* text; const char* says; } cases[] = {
        {"--scale 2\n--scale nine\n", "zelm.conf:2: --scale needs a whole number, not 'nine'"},
        {"--bogus\n", "zelm.conf:1: unknown option --bogus"},
        {"# fine\nscale 4\n", "zelm.conf:2: 'scale 4' is not an option"},
        {"--help\n", "zelm.conf:1: --help is for the command line, not the config file"},
        {"--fullscreen yes\n", "zelm.conf:1: --fullscreen takes no value"},
        {"--input\n", "zelm.conf:1: --input needs a value"},
    };
    // clang-format on
    for (auto& c : cases) {
        write(c.text);
        RunResult r = run({});
        EXPECT_EQ(r.exit_code, 2) << c.text;
        // The number counts comment lines and good lines too: in "# fine\nscale 4\n" the bad line
        // is 2.
        EXPECT_NE(r.err.find(dir + "/zelm/" + c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The file still holds the last bad case, --input without a value, so success here means that
    // it was not applied.
    RunResult skipped = run({"--no-config"});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    // Help answers whatever the file holds.
    RunResult help = run_program({"-h"}, "", ZELM_BINARY, "", {"XDG_CONFIG_HOME=" + dir});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    // A config that is there but cannot be read (here a folder) is an error too.
    std::filesystem::remove(dir + "/zelm/zelm.conf");
    std::filesystem::create_directories(dir + "/zelm/zelm.conf");
    RunResult unreadable = run({});
    EXPECT_EQ(unreadable.exit_code, 2);
    EXPECT_NE(unreadable.err.find("cannot read " + dir + "/zelm/zelm.conf"), std::string::npos) << unreadable.err;
}

// A config file that is not a plain text file of at most 64 KiB is one line
// and exit 2, and nothing of it is read: a device may never end, a pipe may
// never get a writer.
TEST_F(ConfigFile, OnlyARegularFileOfAtMost64KiBIsRead)
{
    std::string conf = dir + "/zelm/zelm.conf";
    const std::string line = "--memory 500000\n";
    auto padded = [&](size_t bytes) { return line + std::string(bytes - line.size() - 1, '#') + "\n"; };
    // clang-format off
    struct Case { const char* what; std::function<void()> make; std::string says; } cases[] = {
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", conf); }, "cannot read " + conf + ": it is a device, not a regular file"},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0); }, "cannot read " + conf + ": it is a pipe, not a regular file"},
        {"too large", [&] { write(padded(config_max_bytes + 1)); }, conf + " holds 65537 bytes; a config file holds at most 65536 (64 KiB)"},
        {"as large as it may be", [&] { write(padded(config_max_bytes)); }, ""},
    };
    // clang-format on
    for (auto& c : cases) {
        std::filesystem::remove(conf);
        std::filesystem::create_directories(dir + "/zelm");
        c.make();
        // Its memory bounded (but for the sanitizers' own), so that a program
        // that reads the device gives up soon.
        std::string bound = std::getenv("ASAN_OPTIONS") ? "" : "ulimit -v 4000000; ";
        std::vector<std::string> args = {
            "-c", bound + "exec \"$0\" \"$@\"", ZELM_BINARY, "MUTE", "--headless", "--frames", "3"};
        RunResult r = run_program(args, "", "/bin/sh", "", {"XDG_CONFIG_HOME=" + dir}, 20);
        if (c.says.empty()) {
            EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
            EXPECT_EQ(heap_line(r), "DEBUG: Free memory 500000") << c.what;
            continue;
        }
        EXPECT_EQ(r.exit_code, 2) << c.what << "\n" << r.err;
        EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"zelm: " + c.says}) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

TEST_F(ConfigFile, ALinesWordsAreAsAShellReadsThemAndANulByteIsNamed)
{
    // clang-format off
    struct Case { std::string text; std::string says; } cases[] = {
        {"--memory 500000 # the heap\n", ""},
        {"--memory 500000\t#\n", ""},
        {"--memory '500000'\n", ""},
        {"--memory \"500000\"  \n", ""},
        {"--memory 5'000'\"0\"\\0\n", ""},
        {"--memory='500000' # quoted after =\n", ""},
        {"--memory 5#00000\n", "zelm.conf:1: --memory needs a whole number, not '5#00000'"},  // no comment inside a word
        {"--memory '500000\n", "zelm.conf:1: a ' quote is not closed"},
        {"\n--memory \"500000\n", "zelm.conf:2: a \" quote is not closed"},
        {"--memory \"50 0000\"\n", "zelm.conf:1: --memory needs a whole number, not '50 0000'"},
        {"--memory 50 0000\n", "zelm.conf:1: --memory takes one value, not 2 words (quote a value with blanks in it)"},
        {std::string("--memory 500000\0\n", 17), "zelm.conf:1: a NUL byte at column 16 (a config file is text)"},
        {std::string("--sc\0ale 2\n", 11), "zelm.conf:1: a NUL byte at column 5 (a config file is text)"},
    };
    // clang-format on
    for (auto& c : cases) {
        write(c.text);
        RunResult r = run({});
        if (c.says.empty()) {
            EXPECT_EQ(r.exit_code, 0) << c.text << "\n" << r.err;
            EXPECT_EQ(heap_line(r), "DEBUG: Free memory 500000") << c.text;
            continue;
        }
        EXPECT_EQ(r.exit_code, 2) << c.text;
        EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"zelm: " + dir + "/zelm/" + c.says}) << c.text;
    }
}

// zelm with its standard output on a terminal, and its standard error on the
// same terminal or on a pipe: what each received.
struct TerminalRun {
    int exit_code = -1;
    std::string terminal, err;
};

TerminalRun run_on_terminal(const std::vector<std::string>& args, bool err_on_terminal, const std::string& cwd)
{
    TerminalRun run;
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return run;
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (!err_on_terminal) dup2(err_pipe[1], 2);
        close(err_pipe[0]);
        close(err_pipe[1]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("XDG_CONFIG_HOME", cwd.c_str(), 1);
        std::vector<char*> argv{(char*)ZELM_BINARY};
        for (auto& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(ZELM_BINARY, argv.data());
        _exit(127);
    }
    close(err_pipe[1]);
    // Both until they end: the terminal says EIO once nothing holds it open.
    // It is closed only after the program has gone (a hang-up would end it).
    pollfd fds[2] = {{terminal, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* into[2] = {&run.terminal, &run.err};
    for (int open_ends = 2; open_ends > 0 && poll(fds, 2, 60000) > 0;) {
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, (size_t)n);
                continue;
            }
            fds[i].fd = -1;
            open_ends--;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    close(err_pipe[0]);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// --quiet keeps the system's console lines off a terminal; a pipe or a file
// still gets them unless --quiet=all; warnings, errors and the progress
// line stay wherever they go.
TEST(Quiet, KeepsTheConsoleLinesOffATerminalAndAPipeStillGetsThemUnlessAll)
{
    std::string dir = make_temp_dir("quiet");
    const std::string console = "VEXTRAL, ZELM V1.42.23111998";
    const std::string warning = "zelm: --card irq=4: the driver tests only";
    std::vector<std::string> run_args = {"--headless", "--frames", "20", "--input", "silence", "--card", "sb16,irq=4"};
    auto with = [&](std::vector<std::string> first) {
        first.insert(first.end(), run_args.begin(), run_args.end());
        return first;
    };
    RunResult plain = run_program(with({}));
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_NE(plain.out.find(console), std::string::npos) << plain.out;
    ASSERT_NE(plain.err.find(warning), std::string::npos) << plain.err;
    // clang-format off
    struct Case { std::vector<std::string> quiet; bool on_terminal; bool console_shown; } cases[] = {
        {{}, true, true},
        {{"--quiet"}, true, false},
        {{"--quiet=all"}, true, false},
        {{"--quiet"}, false, true},
        {{"--quiet=all"}, false, false},
    };
    // clang-format on
    for (auto& c : cases) {
        std::string what = (c.quiet.empty() ? "plain" : c.quiet[0]) + (c.on_terminal ? " on a terminal" : " to a pipe");
        std::string out, err;
        int code;
        if (c.on_terminal) {
            TerminalRun t = run_on_terminal(with(c.quiet), false, dir);
            code = t.exit_code, out = t.terminal, err = t.err;
        } else {
            RunResult r = run_program(with(c.quiet));
            code = r.exit_code, out = r.out, err = r.err;
        }
        EXPECT_EQ(code, 0) << what << "\n" << err;
        EXPECT_EQ(out.find(console) != std::string::npos, c.console_shown) << what << "\n" << out;
        if (!c.on_terminal) {
            EXPECT_EQ(out, c.console_shown ? plain.out : "") << what;
        }
        EXPECT_EQ(err, plain.err) << what;
    }
    // The progress line of a recording and a config file's --quiet: the
    // terminal shows the one and none of the console lines.
    std::string song = dir + "/song.wav";
    ASSERT_TRUE(write_sound_file(song, std::vector<float>(2 * 44100, 0.25f), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::filesystem::create_directories(dir + "/zelm");
    std::ofstream(dir + "/zelm/zelm.conf") << "--quiet\n";
    TerminalRun recorded = run_on_terminal({"--headless", "--input", song, "--record", dir + "/song.mp4"}, true, dir);
    EXPECT_EQ(recorded.exit_code, 0) << recorded.terminal;
    EXPECT_NE(recorded.terminal.find("zelm: recording 0:01 of 0:01"), std::string::npos) << recorded.terminal;
    EXPECT_EQ(recorded.terminal.find(console), std::string::npos) << recorded.terminal;
}

}  // namespace
