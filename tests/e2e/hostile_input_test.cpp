// What a user who tries to break the program meets: more keys than the
// buffer holds, numbers in odd spellings, card settings the driver never
// tries, full disks, pipes without a writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    struct Case { std::string keys, frames; const char* passes; } cases[] = {
        {repeated("x@2", 15), "3", "18"},                   // the Escape waits behind fifteen keys
        {repeated("x@2", 40), "3", "43"},
        {repeated("x@start", 15) + "Esc@start", "100", "13"},  // the sixteenth key at start is the Escape
    };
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
    const std::string tried = ": the driver tests only irq 2 (9), 3, 5, 7, 10 and 11 and dma 0, 1 and 3, so it will not "
                              "find this card";
    struct Case { const char* card; std::string err_line; const char* found; } cases[] = {
        {"sb16,irq=4", "zelm: --card irq=4" + tried, "find_sb returned: 0"},
        {"sbpro,dma=2", "zelm: --card dma=2" + tried, "find_sb returned: 0"},
        {"sb2,irq=15,dma=2", "zelm: --card irq=15,dma=2" + tried, "find_sb returned: 0"},
        {"sb16,irq=9", "", "find_sb returned: 1"},  // found on the cascade, as IRQ 2
        {"sb16,irq=11,dma=0,hdma=7", "", "find_sb returned: 1"},
        {"none,irq=4", "", "find_sb returned: 0"},
    };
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

}  // namespace
