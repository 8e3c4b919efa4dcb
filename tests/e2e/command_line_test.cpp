// What a user meets first: the help, the words on the command line, the
// config file, and the errors that say what to do instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_zelm.h"

namespace {

// The help line of an option: its name and argument, then the meaning.
std::string help_line(const std::string& help, const std::string& start)
{
    for (auto& l : lines_of(help))
        if (l.rfind(start + " ", 0) == 0) return l;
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
    EXPECT_EQ(help.out.rfind("usage: zelm [MUTE] [FILE] [--input SOURCE]", 0), 0u) << help.out;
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
    for (const char* row : {"  raw=PATH, raw=-", "  tone=HZ[:AMP]", "  device=NAME", "  monitor",
                            "  F1..F12, Alt+F1, Alt+F2", "  Alt+Enter", "  Escape", "  Space"})
        EXPECT_NE(help_line(help.out, row), "") << row;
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

class ConfigFile : public testing::Test {
protected:
    void write(const std::string& text)
    {
        std::filesystem::create_directories(dir + "/zelm");
        std::ofstream(dir + "/zelm/zelm.conf") << text;
    }
    RunResult run(std::vector<std::string> args, const std::string& xdg = "")
    {
        for (const char* a : {"MUTE", "--headless", "--frames", "3"}) args.push_back(a);
        return run_program(args, "", ZELM_BINARY, "", {"XDG_CONFIG_HOME=" + (xdg.empty() ? dir : xdg)});
    }
    static std::string heap_line(const RunResult& r)
    {
        auto lines = lines_of(r.out);
        return lines.size() > 3 ? lines[3] : "";
    }
    std::string dir = make_temp_dir("config");
};

TEST_F(ConfigFile, HoldsSettingsThatTheCommandLineOverrides)
{
    write("# the heap for this machine\n\n  --memory 500000  \n--card=none\n");
    RunResult set = run({});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(heap_line(set), "DEBUG: Free memory 500000");
    RunResult wins = run({"--memory", "600000"});
    EXPECT_EQ(heap_line(wins), "DEBUG: Free memory 600000");
    RunResult ignored = run({"--no-config"});
    EXPECT_EQ(heap_line(ignored), "DEBUG: Free memory 1048576");
    // Without XDG_CONFIG_HOME it lives under HOME.
    std::filesystem::create_directories(dir + "/home/.config");
    std::filesystem::rename(dir + "/zelm", dir + "/home/.config/zelm");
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
        EXPECT_NE(r.err.find(dir + "/zelm/" + c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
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

TEST(CommandLine, AFileLibsndfileCannotReadNamesTheFormatsAndTheRawPipe)
{
    std::string dir = make_temp_dir("unreadable");
    std::ofstream(dir + "/song.m4a") << std::string(4096, 'x');
    RunResult r = run_program({"--headless", "--frames", "3", dir + "/song.m4a"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("taking " + dir + "/song.m4a as --input"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read input " + dir + "/song.m4a"), std::string::npos) << r.err;
    for (const char* kind : {"wav", "flac", "ogg"}) EXPECT_NE(r.err.find(kind), std::string::npos) << kind << r.err;
    EXPECT_NE(r.err.find("ffmpeg -i " + dir + "/song.m4a -f s16le -ar 44100 -ac 2 - | zelm --input raw=-"),
              std::string::npos)
        << r.err;
}

}  // namespace
