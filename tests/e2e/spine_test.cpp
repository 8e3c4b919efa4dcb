// The whole program run headless, as a user runs it: console lines, exit
// codes, the dumped pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include "support/run_zelm.h"

namespace {

// Compares whole lines rather than searching for a substring, so a longer line that merely
// contains the text does not count.
bool has_line(const std::string& text, const std::string& line)
{
    for (auto& l : lines_of(text))
        if (l == line) return true;
    return false;
}

// Heap use of the shared buffers in whole paragraphs.
constexpr unsigned shared_buffers_bytes = 12 * 32 + 96 * 32 + 2 * 1040 + 2 * 528 + 2 * 2048 + 2048 + 2048 + 64000;

TEST(Spine, RandomModePrintsItsLinesAndNothingElse)
{
    RunResult r = run_program({"MUTE", "--headless", "--frames", "300"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto lines = lines_of(r.out);
    // Eight is the four lines checked from the front plus the four from the back. With fewer the
    // two groups would overlap, and below four the index n - 4 would wrap around.
    ASSERT_GE(lines.size(), 8u) << r.out;
    EXPECT_EQ(lines[0], "List of added files:");
    // The two files may come in either order and at whatever offsets; startup_test.cpp pins the
    // exact numbers.
    std::regex entry(R"(  (STDFNT\.QFN|ZELM1\.PCX) at \d+, length \d+\.)");
    EXPECT_TRUE(std::regex_match(lines[1], entry)) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], entry)) << lines[2];
    EXPECT_EQ(lines[3], "DEBUG: Free memory 1048576");
    EXPECT_TRUE(has_line(r.out, "  RANDOM MODE...."));
    // The buffers add up to 78784 bytes, so the line expected here ends in 1048576 - 78784 =
    // 969792.
    EXPECT_TRUE(has_line(r.out, "DEBUG: Free memory " + std::to_string(1048576 - shared_buffers_bytes)));
    size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], "Press any key to continue with share_rec()...");
    EXPECT_EQ(lines[n - 3], "ZELM is a VEXTRAL production. Thanks for watching!");
    EXPECT_EQ(lines[n - 2], "VEXTRAL, ZELM V1.42.23111998");
    EXPECT_EQ(lines[n - 1], "");
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

// The word must match in full, whatever its case: "MuTe" between other words counts, "MUTE2" and
// "xMUTE" do not.
TEST(Spine, MuteInAnyCaseAmongOtherWordsSelectsRandomMode)
{
    // clang-format off
    struct Case { std::vector<std::string> words; bool random; } cases[] = {
        {{"mute"}, true}, {{"foo", "MuTe", "bar"}, true}, {{"MUTE2"}, false}, {{"xMUTE"}, false}, {{}, false},
    };
    // clang-format on
    for (auto& c : cases) {
        std::vector<std::string> args = c.words;
        // Three passes keep each run short. These options also leave args non-empty for the case
        // without words, so args[0] in the message below is valid.
        for (const char* a : {"--headless", "--frames", "3", "--card", "none"}) args.push_back(a);
        RunResult r = run_program(args);
        EXPECT_EQ(has_line(r.out, "  RANDOM MODE...."), c.random) << "words: " << args[0] << "\n" << r.out;
        // The exit code is checked for random mode alone: the other cases look for a card, and
        // with --card none that start ends with code 1.
        if (c.random) {
            EXPECT_EQ(r.exit_code, 0);
        }
    }
}

TEST(Spine, TwoRunsWithTheSameArgumentsDumpTheSamePictures)
{
    std::string a = make_temp_dir("same-a"), b = make_temp_dir("same-b");
    for (auto& dir : {a, b}) {
        RunResult r = run_program(
            {"MUTE", "--headless", "--frames", "60", "--dump", dir, "--dump-every", "20", "--keys", "F2@10 Space@30"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // Passes count from 0, so 60 of them end at 59. Every twentieth gives 0, 20 and 40, and the
    // last pass is dumped too although 59 is no multiple of 20.
    std::vector<std::string> names = {"frame-000000.png", "frame-000020.png", "frame-000040.png", "frame-000059.png"};
    for (auto& name : names) {
        ASSERT_TRUE(std::filesystem::exists(a + "/" + name)) << name;
        EXPECT_EQ(read_file(a + "/" + name), read_file(b + "/" + name)) << name;
        IndexedPicture p;
        std::string error;
        ASSERT_TRUE(read_indexed_png(a + "/" + name, p, error)) << error;
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 200);
        // 768 bytes are 256 palette entries of three bytes each.
        EXPECT_EQ(p.palette.size(), 768u);
    }
    EXPECT_FALSE(std::filesystem::exists(a + "/frame-000060.png"));
}

// Each heap size makes a different allocation the first to fail. 200 bytes hold six blocks of 32
// bytes (192), so the seventh, index 6, is refused; 78000 is 784 short of the 78784 that all the
// buffers take.
TEST(Spine, TooLittleMemoryEndsWithTheAllocationsMessage)
{
    // clang-format off
    struct Case { const char* memory; const char* message; } cases[] = {
        {"78000", "Error: not enough memory to allocate pcximage !"},
        {"896", "Error: not enough memory to allocate sf_array_hold[5] !"},
        {"200", "Error: not enough memory to allocate p_array[6] !"},
        {"10000", "Error: not enough memory to allocate fft_data[1] !"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"MUTE", "--headless", "--frames", "3", "--memory", c.memory});
        EXPECT_EQ(r.exit_code, 1) << c.memory;
        auto lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.message) << r.out;
        EXPECT_EQ(lines[3], std::string("DEBUG: Free memory ") + c.memory);
    }
}

TEST(Spine, EscapeScriptedForPassFiveEndsTheLoopInPassFive)
{
    std::string dir = make_temp_dir("esc5");
    // No --frames is given, so the scripted Esc is what has to end the run. Pass 5 is still
    // finished and dumped, and counting from 0 that makes the six passes in the statistics.
    RunResult r = run_program({"MUTE", "--headless", "--keys", "Esc@5", "--dump", dir, "--stats"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame-000005.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame-000006.png"));
    EXPECT_NE(r.err.find("stats: passes 6\n"), std::string::npos) << r.err;
    EXPECT_TRUE(has_line(r.out, "VEXTRAL, ZELM V1.42.23111998"));
}

// Returns -1 when the line is missing, which the caller's check for a value above 0 catches. The
// match refers into err, so err has to outlive m.
double loop_start_second(const std::string& err)
{
    std::smatch m;
    std::regex re(R"(stats: loop started at machine second ([0-9.]+))");
    return std::regex_search(err, m, re) ? std::stod(m[1]) : -1.0;
}

TEST(Spine, KeysDuringTheIntroOnlyShortenItsWaits)
{
    RunResult plain = run_program({"MUTE", "--headless", "--frames", "10", "--stats"});
    // One Esc for each of the three waits. Had one been left over it would end the loop early, so
    // the full count of 10 passes below shows that the intro took them all.
    RunResult keyed =
        run_program({"MUTE", "--headless", "--frames", "10", "--stats", "--keys", "Esc@start Esc@start Esc@start"});
    ASSERT_EQ(plain.exit_code, 0);
    ASSERT_EQ(keyed.exit_code, 0);
    EXPECT_NE(keyed.err.find("stats: passes 10\n"), std::string::npos) << keyed.err;
    // The three waits add up to 1 + 2 + 2 = 5 machine seconds; the limit of 4.5 leaves half a
    // second of slack.
    double a = loop_start_second(plain.err), b = loop_start_second(keyed.err);
    ASSERT_GT(a, 0);
    // The pause of one second and the intro's two waits of two seconds are cut short.
    EXPECT_GT(a - b, 4.5) << plain.err << keyed.err;
}

TEST(Spine, BadOptionsAreClearErrorsWithExitCodeTwo)
{
    // clang-format off
    struct Case { std::vector<std::string> args; const char* says; } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "--frames needs a whole number"},
        {{"--frames", "0"}, "--frames must lie between"},
        {{"--fps", "-5"}, "--fps needs a whole number"},
        {{"--keys", "F13@2"}, "unknown key 'F13'"},
        {{"--headless", "--fps", "0"}, "--fps 0"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--dump", "/proc/version"}, "cannot use /proc/version for dumps"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Empty standard output shows that the options are judged before the program prints its
        // first console line.
        EXPECT_EQ(r.out, "") << c.args[0];
    }
    RunResult help = run_program({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: zelm"), std::string::npos);
    RunResult version = run_program({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "zelm V1.42.23111998\n");
}

}  // namespace
