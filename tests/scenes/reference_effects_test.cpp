// The history, geometry and screen-effect scenes as a user sees them: one
// headless run in random mode that picks each scene by key and holds it for
// 40 passes; the dumped pictures are checked for what makes each scene what
// it is and compared exactly with the kept references.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/dumped_run.h"

namespace {

// C turns the automatic changes off; F11 clears the screen first. A key is
// read at the end of its pass, and F10 and F11 clear the screen right then,
// so each scene is shot in the pass before the next key.
const char* const key_script = "C@0 F11@1 F7@2 F9@40 F10@80 F11@120 Alt+F2@160 F3@200 F4@240 F5@280";

struct Shot {
    int pass;
    const char* reference;
};
const Shot shots[] = {
    {39, "effects-comets"}, {79, "effects-radial-lines"},     {119, "effects-waterfall"}, {159, "effects-peak-matrix"},
    {199, "effects-cube"},  {239, "effects-scrolling-trace"}, {279, "effects-row-shift"}, {320, "effects-circles"},
};

class EffectsByKey : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run = new DumpedRun("effects",
                            {"MUTE", "--headless", "--frames", "321", "--dump-every", "1", "--keys", key_script});
    }
    static void TearDownTestSuite() { delete run; }

    static std::string frame(int pass) { return run->frame(pass); }
    static IndexedPicture picture(int pass) { return run->picture(pass); }
    static bool marker(int x, int y) { return x <= 5 && y <= 5; }

    static DumpedRun* run;
};
DumpedRun* EffectsByKey::run = nullptr;

TEST_F(EffectsByKey, RunEndsNormally) { run->expect_ended_normally(); }

TEST_F(EffectsByKey, EachSceneMatchesItsReference)
{
    for (const Shot& s : shots) EXPECT_EQ(compare_with_reference(frame(s.pass), "scenes", s.reference), "");
}

// The short bars redraw rows 35..99 and 101..165 of their columns every
// pass; only the tails (colour 129) cross them. Every tail ends on the right edge.
TEST_F(EffectsByKey, CometsFlyFromTheBarsToTwoPointsOnTheRightEdge)
{
    IndexedPicture p = picture(39);
    for (int x = 2; x <= 18; x += 2)
        for (int y = 35; y <= 165; y++) {
            if (y == 100) continue;
            uint8_t c = p.indices[y * 320 + x];
            ASSERT_TRUE(c == 1 || c == 128 || c == 129) << "colour " << (int)c << " at " << x << ", " << y;
        }
    EXPECT_EQ(p.indices[67 * 320 + 319], 129);
    EXPECT_EQ(p.indices[133 * 320 + 319], 129);
}

// Every ray ends on the top row in the background colour or a loud colour.
TEST_F(EffectsByKey, RadialLinesEndOnTheTopRowInTheirColours)
{
    IndexedPicture p = picture(79);
    int loud = 0;
    for (int x = 6; x < 320; x++) {
        uint8_t c = p.indices[x];
        ASSERT_TRUE(c == 1 || (c >= 64 && c <= 75) || (c >= 84 && c <= 95)) << "colour " << (int)c << " at " << x;
        loud += c != 1;
    }
    EXPECT_GT(loud, 100) << "random samples are loud half of the time";
}

// After F10's clear the waterfall draws only its nine row colours; F11's
// clear likewise leaves only level and hold dots, each row its own colour.
TEST_F(EffectsByKey, WaterfallAndMatrixDrawOnlyTheirOwnColours)
{
    // clang-format off
    struct Case { int pass; std::set<int> colours; } cases[] = {{119, {}}, {159, {}}};
    // clang-format on
    for (int c = 183; c <= 191; c++) cases[0].colours.insert(c);
    for (int i = 0; i < 32; i++) cases[1].colours.insert({128 + 2 * i, 64 + 2 * i});
    for (const Case& k : cases) {
        IndexedPicture p = picture(k.pass);
        int drawn = 0;
        for (int i = 0; i < 64000; i++) {
            int x = i % 320, y = i / 320, c = p.indices[i];
            if (marker(x, y) || c == 1) continue;
            ASSERT_TRUE(k.colours.count(c)) << "pass " << k.pass << ": colour " << c << " at " << x << ", " << y;
            drawn++;
        }
        EXPECT_GT(drawn, 500) << "pass " << k.pass;
    }
}

// Scene 3 moves the screen up four rows a pass. Above row 72, where the new
// trace cannot reach, only the random blur and the noise dots of the passes
// without blur change pixels beside that.
TEST_F(EffectsByKey, ScrollingTraceClimbsFourRowsAPass)
{
    const int area = 72 * 320;
    for (int pass = 220; pass < 226; pass++) {
        IndexedPicture a = picture(pass), b = picture(pass + 1);
        int same[6] = {};
        for (int rows = 3; rows <= 5; rows++)
            for (int i = 0; i < area; i++) same[rows] += b.indices[i] == a.indices[i + rows * 320];
        // The old traces are steep streaks, so rows also resemble their neighbours.
        EXPECT_GT(same[4], area * 90 / 100) << "pass " << pass;
        EXPECT_GT(same[4] - same[3], area * 8 / 100) << "pass " << pass;
        EXPECT_GT(same[4] - same[5], area * 8 / 100) << "pass " << pass;
    }
}

// A beat flash in a run with a loud low tone on the card's input. The port
// trace shows what the viewer gets: every colour white, 100 ms later the
// screen off, the palette from before the flash written back, the screen
// on; the dumped pass shows the blurred picture with a text and the picture.
struct PortAccess {
    uint64_t time_us;
    bool out;
    unsigned port, value;
};

std::vector<PortAccess> read_trace(const std::string& path)
{
    std::vector<PortAccess> trace;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        PortAccess a{};
        std::string dir, port, value;
        if (!(words >> a.time_us >> dir >> port >> value)) continue;
        a.out = dir == "out";
        a.port = std::stoul(port, nullptr, 16);
        a.value = std::stoul(value, nullptr, 16);
        trace.push_back(a);
    }
    return trace;
}

struct Flash {
    int pass = -1;                      // the pass it ran in
    uint64_t white_us = 0;              // from the last white entry to the screen-off
    std::array<uint8_t, 768> before{};  // the DAC before the white
    std::vector<uint8_t> restored;      // what was written while the screen was off
    bool other_vga_writes = false;
    bool screen_on_again = false;
};

// Follows the DAC through the trace up to the first screen-off. Every pass
// ends with the palette pulse, a retrace wait and then colour 1 written.
Flash first_flash(const std::vector<PortAccess>& trace)
{
    Flash f;
    std::array<uint8_t, 768> dac{};
    unsigned index = 0, component = 0, passes = 0;
    uint64_t last_white_us = 0;
    std::array<uint8_t, 768> before_white{};
    bool white = false, off = false;
    for (size_t i = 0; i < trace.size(); i++) {
        const PortAccess& a = trace[i];
        if (!a.out) continue;
        if (off) {
            if (a.port == 0x3C9) f.restored.push_back((uint8_t)a.value);
            else if (a.port == 0x3C5 && a.value == 0x01) {
                f.screen_on_again = true;
                break;
            } else if (a.port == 0x3C8 && a.value == 0 && f.restored.empty()) continue;
            else if (a.port >= 0x3C0 && a.port <= 0x3DA && a.port != 0x3C4) f.other_vga_writes = true;
            continue;
        }
        if (a.port == 0x3C8) {
            if (a.value == 1 && i > 0 && !trace[i - 1].out && trace[i - 1].port == 0x3DA) passes++;
            if (a.value == 0) {
                before_white = dac;
                white = true;
            }
            index = a.value, component = 0;
        } else if (a.port == 0x3C9) {
            dac[index * 3 + component] = (uint8_t)a.value;
            white = white && a.value == 63;
            if (white && index == 255 && component == 2) last_white_us = a.time_us;
            if (++component == 3) component = 0, index = (index + 1) & 0xFF;
        } else if (a.port == 0x3C5 && a.value == 0x21) {
            off = true;
            f.pass = (int)passes;
            f.white_us = a.time_us - last_white_us;
            f.before = before_white;
        }
    }
    return f;
}

TEST(BeatFlashRun, WhiteFor100msThenTheBlurredPictureWithTextAndPicture)
{
    const std::vector<std::string> input = {"--headless", "--input", "tone=20:0.9"};
    std::string dir = make_temp_dir("beat-flash");
    std::vector<std::string> args = input;
    for (const char* a : {"--frames", "6000", "--trace-ports"}) args.push_back(a);
    args.push_back(dir + "/ports.txt");
    RunResult traced = run_program(args);
    ASSERT_EQ(traced.exit_code, 0) << traced.err;

    Flash flash = first_flash(read_trace(dir + "/ports.txt"));
    ASSERT_GE(flash.pass, 0) << "no beat flash in 6000 passes of a loud 20 Hz tone";
    EXPECT_GE(flash.white_us, 100000u);
    EXPECT_LT(flash.white_us, 102000u);
    EXPECT_TRUE(flash.screen_on_again);
    EXPECT_FALSE(flash.other_vga_writes);
    EXPECT_EQ(flash.restored, std::vector<uint8_t>(flash.before.begin(), flash.before.end()))
        << "the palette from before the flash is written back while the screen is off";
    bool all_white = true;
    for (uint8_t v : flash.before) all_white = all_white && v == 63;
    EXPECT_FALSE(all_white);

    // The same run again, up to the pass of the flash, dumped at its end.
    args = input;
    for (std::string a :
         {std::string("--frames"), std::to_string(flash.pass + 1), std::string("--dump-every"), std::string("1000000")})
        args.push_back(a);
    DumpedRun dumped("beat-flash-dump", args);
    ASSERT_EQ(dumped.result().exit_code, 0) << dumped.result().err;
    EXPECT_EQ(compare_with_reference(dumped.frame(flash.pass), "scenes", "effects-beat-flash"), "");
}

}  // namespace
