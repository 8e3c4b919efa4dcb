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
    RunResult words = run_program({"foo", "mUtE", "missing.ogg", "--headless", "--frames", "20"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_EQ(words.exit_code, 0) << words.err;
    EXPECT_EQ(words.out, plain.out) << "MUTE among other words is random mode, as alone";
    EXPECT_EQ(plain.err, "");
    auto err = lines_of(words.err);
    ASSERT_EQ(err.size(), 2u) << words.err;
    EXPECT_EQ(err[0].rfind("zelm: ignoring the word 'foo'", 0), 0u) << err[0];
    EXPECT_EQ(err[1], "zelm: ignoring missing.ogg: no such file");
    // A word like an option that is none stays an error.
    for (const char* word : {"-x", "-", "-help"}) {
        RunResult r = run_program({"MUTE", word, "--headless", "--frames", "3"});
        EXPECT_EQ(r.exit_code, 2) << word;
        EXPECT_NE(r.err.find(std::string("unknown option ") + word), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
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
