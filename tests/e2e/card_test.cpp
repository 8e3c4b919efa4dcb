// The program against the emulated card, as a user runs it: the start-up's
// console lines for each card, the probe's order in the port trace, the
// refused --card values, and a tone on the spectrum bars.
#include <gtest/gtest.h>

#include <sstream>

#include "capture/card_fixture.h"
#include "support/run_zelm.h"
#include "support/spectrum_bars.h"

namespace {

// The console from the picture's line to the pause before the graphics.
std::vector<std::string> start_up_lines(const std::string& out)
{
    // Both end lines are included. Without the first marker the result is empty, and without the
    // pause line it runs to the end of the output, so a start-up that stops early fails the
    // comparison with found_lines().
    auto lines = lines_of(out);
    std::vector<std::string> part;
    bool in = false;
    for (auto& l : lines) {
        in = in || l == "loadPCX returned 0";
        if (in) part.push_back(l);
        if (l == "Press any key to continue with share_rec()...") break;
    }
    return part;
}

// Only the card's two lines vary. The free memory is the same figure for each card, so what the
// start-up takes before printing it must not depend on the model or its settings.
std::vector<std::string> found_lines(const std::string& found, const std::string& dsp)
{
    // clang-format off
    return {"loadPCX returned 0",   "Picture: 169x105", "loadfont returned 0", "find_sb returned: 1", "sbinit returned 0",
            found,                  dsp,                "DEBUG: Free memory 945216",
            "Press any key to continue with share_rec()..."};
    // clang-format on
}

TEST(CardRun, Sb16IsFoundAfterTheCandidatesInTheirOrder)
{
    std::string dir = make_temp_dir("card-sb16");
    std::string trace = dir + "/ports.txt";
    RunResult r = run_program(
        {"--headless", "--frames", "20", "--input", "silence", "--card", "sb16", "--trace-ports", trace, "--stats"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The run is also expected to keep pace with the card: no block lost and none missing in 20
    // passes.
    EXPECT_NE(r.err.find("stats: card ring underruns 0 overruns 0\n"), std::string::npos) << r.err;
    EXPECT_EQ(start_up_lines(r.out), found_lines("Found: SB on IRQ 5, DMA 1 and Base 220h", "DSP V4.05"));
    // Each pair is an IRQ and a DMA channel. The probe goes through DMA 3, 1, 0 for each IRQ and
    // stops at the first match, so 5 with 1 is the eighth test and 5 with 0 is never tried. The
    // 16-bit channels then go 7, 6, 5. The last 5 with 1 is the recording's start. Whole lists are
    // compared, so a repeated or additional test fails as well.
    auto pairs = tested_pairs(parse_port_trace(read_file(trace)));
    // The probe's eight 8-bit and three 16-bit tests, then the run-time start.
    // clang-format off
    std::vector<std::pair<int, int>> expected{{2, 3}, {2, 1}, {2, 0}, {3, 3}, {3, 1}, {3, 0}, {5, 3}, {5, 1},
                                              {5, 7}, {5, 6}, {5, 5}, {5, 1}};
    // clang-format on
    EXPECT_EQ(pairs, expected);
}

TEST(CardRun, EverySettingAndModelShowsInTheFoundLines)
{
    // clang-format off
    struct Case { const char* card; const char* found; const char* dsp; } cases[] = {
        {"sb16,base=0x240,irq=7,dma=3,hdma=6", "Found: SB on IRQ 7, DMA 3 and Base 240h", "DSP V4.05"},
        {"sb16,irq=10", "Found: SB on IRQ 10, DMA 1 and Base 220h", "DSP V4.05"},
        {"sb16,irq=11,dma=0,hdma=7", "Found: SB on IRQ 11, DMA 0 and Base 220h", "DSP V4.05"},
        {"sbpro", "Found: SB on IRQ 5, DMA 1 and Base 220h", "DSP V3.02"},
        {"sb2,base=0x260,irq=3,dma=3", "Found: SB on IRQ 3, DMA 3 and Base 260h", "DSP V2.01"},
    };
    // clang-format on
    for (auto& c : cases) {
        // Settings that a case does not name keep their defaults: "sb16,irq=10" still shows DMA 1
        // and Base 220h. The 16-bit channel given by hdma does not appear in these lines.
        RunResult r = run_program({"--headless", "--frames", "10", "--input", "silence", "--card", c.card});
        EXPECT_EQ(r.exit_code, 0) << c.card << "\n" << r.err;
        EXPECT_EQ(start_up_lines(r.out), found_lines(c.found, c.dsp)) << c.card;
    }
}

TEST(CardRun, Sb2KeepsRecordingThroughTheHandlersRestarts)
{
    std::string dir = make_temp_dir("card-sb2");
    std::string trace = dir + "/ports.txt";
    // 140 passes make 2,000,000 us, room for about 44 blocks of 45,056 us. The limit of 40 below
    // leaves some time for the start-up.
    RunResult r =
        run_program({"--headless", "--frames", "140", "--input", "silence", "--card", "sb2", "--trace-ports", trace});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each block of 2048 samples at 22 us ends in the handler, which starts
    // the next at once: 24h goes out every 45 ms through the whole loop.
    std::vector<uint64_t> starts;
    // The default base is 220h, so 22Ch is the port that takes the DSP's commands; only writes
    // count, not the status reads from the same port.
    for (auto& a : parse_port_trace(read_file(trace)))
        if (a.out && a.port == 0x22C && a.value == 0x24) starts.push_back(a.time_us);
    // Needed before the loop, which would pass without checking anything on a trace with fewer
    // than two starts.
    ASSERT_GE(starts.size(), 40u) << "140 passes at 70 a second: two seconds";
    for (size_t i = 1; i < starts.size(); i++) {
        // 2048 * 22 = 45,056 us is a full block, so a shorter gap would mean a restart before the
        // block had ended. The upper limit allows the handler 1 ms more; a block that was missed
        // would double the gap.
        EXPECT_GE(starts[i] - starts[i - 1], 2048u * 22) << i;
        EXPECT_LE(starts[i] - starts[i - 1], 2048u * 22 + 1000) << i;
    }
}

TEST(CardRun, NoCardGivesTheNoCardLinesAndExitCode1)
{
    RunResult r = run_program({"--headless", "--frames", "10", "--card", "none"});
    EXPECT_EQ(r.exit_code, 1);
    auto lines = lines_of(r.out);
    // The min keeps the iterator from going before the beginning when the program printed fewer
    // than 12 lines; the comparison then fails normally.
    std::vector<std::string> tail(lines.end() - std::min<size_t>(lines.size(), 12), lines.end());
    // After the failed search the program goes on with its default values, so a "Found" line
    // appears even here, with DSP V0.00 for a card that never answered. The error that ends the
    // run is the last line: the pause before the graphics is not reached.
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "loadPCX returned 0", "Picture: 169x105", "loadfont returned 0", "find_sb returned: 0",
                  "ZELM Error in Module SBDRV in function find_sb()[1]:", " No Soundblaster found",
                  "ZELM: Trying Default-Values (IRQ=5, DMA8=1, DMA16=5, Base=220h)",
                  "Please press any key to continue...", "sbinit returned 1", "Found: SB on IRQ 5, DMA 1 and Base 220h",
                  "DSP V0.00", "ZELM Error in Module SBDRV[1]: No Soundblaster found"}));
}

TEST(CardRun, MalformedCardValuesAreRefusedBeforeAnythingRuns)
{
    // clang-format off
    struct Case { const char* card; const char* message; } cases[] = {
        {"sb32", "unknown model \"sb32\""},
        {"", "unknown model \"\""},
        {"sb16,irq=8", "irq must be 2..7, 9..12, 14 or 15, not 8"},
        {"sb16,irq", "irq needs a value"},
        {"sb16,base=0x225", "base must be 0x210..0x280 in steps of 0x10, not 0x225"},
        {"sb16,dma=4", "dma must be 0..3, not 4"},
        {"sb16,hdma=1", "hdma must be 5..7, not 1"},
        {"sb16,dma=x", "dma=x is not a number"},
        {"sb16,dma=-1", "dma=-1 is not a number"},
        {"sb16,dma= -1", "dma= -1 is not a number"},
        {"sb16,irq= 5", "irq= 5 is not a number"},
        {"sb16,hdma=\t5", "hdma=\\x095 is not a number"},  // shown escaped
        {"sb16,base=0x 220", "base=0x 220 is not a number"},
        {"sb16,irq=+5", "irq=+5 is not a number"},
        {"sb16,irq=99999999999999999999", "irq=99999999999999999999 is not a number"},
        {"sb16,speed=2", "\"speed=2\" is not base=, irq=, dma= or hdma="},
    };
    // clang-format on
    for (auto& c : cases) {
        // Numbers must be plain digits, or hex after 0x. Blanks and signs are refused although the
        // C library's strtol would skip or accept them, and the 20-digit value does not fit in 64
        // bits.
        RunResult r = run_program({"--headless", "--frames", "5", "--card", c.card});
        EXPECT_EQ(r.exit_code, 2) << c.card;
        // Empty standard output shows that the refusal came before the first console line; exit
        // code 2 sets it apart from the 1 of a missing card.
        EXPECT_EQ(r.out, "") << c.card;
        EXPECT_NE(r.err.find(std::string("zelm: --card: ") + c.message), std::string::npos) << c.card << ": " << r.err;
    }
}

TEST(CardRun, AToneShowsAsTheTallestBarOfItsBin)
{
    // DSP 4 records stereo at 44100 Hz: bin 23; the time-constant cards
    // mono at 45454 Hz, every other sample to a channel: bin 45.
    // clang-format off
    struct Case { const char* card; int bin; } cases[] = {{"sb16", 23}, {"sbpro", 45}, {"sb2", 45}};
    // clang-format on
    for (auto& c : cases) {
        std::string dir = make_temp_dir(std::string("card-tone-") + c.card);
        // The dump interval is far longer than the run, yet the last pass is expected as a
        // picture. Passes count from 0, so the last of 40 is frame 39.
        RunResult r = run_program({"--headless", "--frames", "40", "--input", "tone=1000", "--card", c.card, "--keys",
                                   "C@1 F2@1", "--dump", dir, "--dump-every", "1000"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        IndexedPicture picture;
        std::string error;
        ASSERT_TRUE(read_indexed_png(dir + "/frame-000039.png", picture, error)) << error;
        // The bins agree with 1000 * 1024 / rate: 23.2 at 44100 Hz, and 45.1 at 22727 Hz, the rate
        // left to each channel when mono samples at 45454 Hz are dealt out in turn.
        EXPECT_EQ(tallest_bar(picture), c.bin) << c.card;
    }
}

}  // namespace
