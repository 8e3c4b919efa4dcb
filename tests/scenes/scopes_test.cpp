// The oscilloscope scenes: what their erase passes repaint, where the traces
// and the trail dots fall, and when a trail restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/scripted_draws.h"
#include "state/state.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "support/fake_host.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

class Scopes : public ::testing::Test {
protected:
    Scopes()
    {
        alloc_buffers();
        reset_scope_state();
        // A first frame whose traces lie off the screen with the default offsets.
        set_samples([](int) { return 220; }, [](int) { return 220; });
        std::memcpy(oszi_array[0], array[0], 320);
        std::memcpy(oszi_array[1], array[1], 320);
        clear_screen(0);
    }
    ~Scopes() override { free_buffers(); }

    template <class F0, class F1>
    static void set_samples(F0 ch0, F1 ch1)
    {
        for (int i = 0; i < 1025; i++) {
            array[0][i] = (uint8_t)ch0(i);
            array[1][i] = (uint8_t)ch1(i);
        }
    }

    // Channel 0 on rows 51..149, channel 1 on rows 5..35 with the default
    // offsets, no sample in the background colour.
    static void visible_waves()
    {
        set_samples([](int x) { return 50 + (int)(49 * std::sin(x / 9.0)); },
                    [](int x) { return 30 + (int)(15 * std::sin(x / 13.0 + 1.0)); });
    }

    static Pixels lit()
    {
        Pixels p;
        const uint8_t* w = video_window();
        for (int i = 0; i < 64000; i++)
            if (w[i] != 0) p.insert({i % 320, i / 320});
        return p;
    }

    static uint8_t at(int x, int y) { return video_window()[y * 320 + x]; }

    MachineFixture f;
};

// Draw a frame, then a frame that lies wholly off the screen: what is left
// is exactly the first frame's pixels, in colour 1.
TEST_F(Scopes, ErasePassesRepaintExactlyWhatWasDrawn)
{
    struct Scope {
        const char* name;
        void (*render)();
    } scopes[] = {{"dot scope", scene_dot_scope}, {"line scope", scene_line_scope}};
    for (const Scope& s : scopes) {
        SCOPED_TRACE(s.name);
        clear_screen(0);
        visible_waves();
        s.render();
        Pixels drawn = lit();
        ASSERT_GT(drawn.size(), 600u);
        for (auto [x, y] : drawn) ASSERT_NE(at(x, y), 1) << "no trace pixel in the background colour here";

        set_samples([](int) { return 220; }, [](int) { return 220; });
        s.render();
        EXPECT_EQ(lit(), drawn);
        for (auto [x, y] : drawn) ASSERT_EQ(at(x, y), 1) << x << ", " << y;
    }
}

TEST_F(Scopes, DotScopeRowsAndColoursPerChannel)
{
    // clang-format off
    struct Case {
        int a, b;           // samples of column 0
        int16_t off0, off1;
        int row0, colour0, row1, colour1;  // row -1: off the screen
    } cases[] = {
        {128, 50, 50, 150, 178, 139, 0, 217},
        {0, 0, 0, 1, 0, 11, 199, 11},
        {10, 9, 100, 100, 110, 21, 91, 2},
        {149, 12, 50, 150, 199, 160, 38, 255},
        {150, 51, 50, 150, -1, 0, -1, 0},  // row 200 and row -1 draw nothing
        {128, 128, 50, 150, 178, 139, -1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("samples " + std::to_string(c.a) + ", " + std::to_string(c.b));
        clear_screen(0);
        array[0][0] = (uint8_t)c.a;
        array[1][0] = (uint8_t)c.b;
        oszi_array[0][0] = 220;
        oszi_array[1][0] = 220;
        scope_offset_0 = c.off0;
        scope_offset_1 = c.off1;
        // Columns 1.. stay off the screen for both offsets.
        for (int x = 1; x < 320; x++) array[0][x] = oszi_array[0][x] = array[1][x] = oszi_array[1][x] = 255;
        scene_dot_scope();
        Pixels want;
        if (c.row0 >= 0) want.insert({0, c.row0});
        if (c.row1 >= 0) want.insert({0, c.row1});
        EXPECT_EQ(lit(), want);
        if (c.row0 >= 0) {
            EXPECT_EQ(at(0, c.row0), c.colour0);
        }
        if (c.row1 >= 0) {
            EXPECT_EQ(at(0, c.row1), c.colour1);
        }
    }
}

TEST_F(Scopes, LineScopeJoinsAllThreeHundredTwentyColumnsWithItsColourRamps)
{
    set_samples([](int) { return 100; }, [](int) { return 20; });
    scene_line_scope();
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(at(x, 150), 61) << "channel 0, colour 100 div 2 + 11, column " << x;
        ASSERT_EQ(at(x, 30), 235) << "channel 1, colour 245 - 20 div 2, column " << x;
    }
    EXPECT_EQ(lit().size(), 640u);

    // A step between two columns is joined by a vertical run.
    clear_screen(0);
    set_samples([](int) { return 220; }, [](int) { return 220; });
    scene_line_scope();
    set_samples([](int x) { return x < 160 ? 0 : 40; }, [](int) { return 220; });
    scene_line_scope();
    for (int y = 50; y <= 90; y++) EXPECT_NE(at(159, y) + at(160, y), 0) << "row " << y;
}

TEST_F(Scopes, NewOffsetsLeaveTheOldTraceOnTheScreen)
{
    visible_waves();
    scene_dot_scope();
    Pixels old_trace = lit();
    scope_offset_0 = 10;
    scope_offset_1 = 100;
    scene_dot_scope();  // erases at the new offsets
    for (auto [x, y] : old_trace) ASSERT_NE(at(x, y), 0) << x << ", " << y;
}

// One column per case: the trail before, the sample, the trail after.
TEST_F(Scopes, TrailsRestartAtOneHundredNinetyEightAndAtOne)
{
    // clang-format off
    struct Case {
        float before_0;
        int a;
        float after_0;
        float before_1;
        int b;
        float after_1;
    } cases[] = {
        {200.0f, 32, 32.0f, 196.0f, 32, 32.0f},    // exactly 198.0 restarts
        {201.5f, 32, 32.0f, 195.5f, 32, 197.5f},   // 199.5 restarts, 197.5 does not
        {199.5f, 32, 197.5f, 197.0f, 20, 20.0f},
        {3.0f, 32, 32.0f, 0.0f, 16, 16.0f},        // exactly 1.0 restarts
        {3.5f, 32, 1.5f, 0.0f, 32, 2.0f},          // 1.5 does not
        {100.0f, 15, 100.0f, 100.0f, 15, 100.0f},  // below 16 the dot does not move
        {0.0f, 200, 200.0f, 0.0f, 31, 31.0f},      // the first call: channel 0 always restarts
        {0.0f, 0, 0.0f, 0.0f, 255, 15.0f},         //   channel 1 only below 32
    };
    // clang-format on
    const int n = (int)std::size(cases);
    for (int x = 0; x < 320; x++) {
        const Case& c = cases[x % n];
        trail_0[x] = c.before_0;
        trail_1[x] = c.before_1;
        array[0][x] = (uint8_t)c.a;
        array[1][x] = (uint8_t)c.b;
    }
    overlay_scope_trails();
    for (int x = 0; x < 320; x++) {
        const Case& c = cases[x % n];
        ASSERT_EQ(trail_0[x], c.after_0) << "column " << x;
        ASSERT_EQ(trail_1[x], c.after_1) << "column " << x;
    }
}

TEST_F(Scopes, TrailDotsAreDrawnInTheSampleColourAndErasedInTheNextCall)
{
    scope_offset_0 = 20;
    scope_offset_1 = 30;
    for (int x = 0; x < 320; x++) {
        trail_0[x] = 100.5f;
        trail_1[x] = 60.25f;
    }
    set_samples([](int) { return 48; }, [](int) { return 64; });  // steps of 3 and 4
    overlay_scope_trails();
    // Erased at trunc(20 + 100.5) and trunc(200 - (30 + 60.25)), drawn at
    // trunc(20 + 97.5) and trunc(200 - (30 + 64.25)).
    Pixels want;
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(at(x, 120), 1) << x;
        ASSERT_EQ(at(x, 109), 1) << x;
        ASSERT_EQ(at(x, 117), 48) << x;
        ASSERT_EQ(at(x, 105), 64) << x;
        for (int y : {120, 109, 117, 105}) want.insert({x, y});
    }
    EXPECT_EQ(lit(), want);

    overlay_scope_trails();
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(at(x, 117), 1) << x;
        ASSERT_EQ(at(x, 105), 1) << x;
        ASSERT_EQ(at(x, 114), 48) << x;
        ASSERT_EQ(at(x, 101), 64) << x;
    }
}

}  // namespace
