#include "host/window/present_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PresentRate, TheScreensRefreshUpToTheDisplaysOwn)
{
    // clang-format off
    struct Case { unsigned chosen; int display_hz; double hz; } cases[] = {
        {0, 60, 60}, {0, 50, 50}, {0, 0, 1e6 / 14267}, {0, 75, 1e6 / 14267}, {0, 144, 1e6 / 14267},
        {30, 60, 30}, {60, 0, 60}, {100, 60, 1e6 / 14267},
    };
    // clang-format on
    for (auto& c : cases)
        EXPECT_NEAR(present_rate_hz(c.chosen, c.display_hz), c.hz, 1e-9) << c.chosen << " " << c.display_hz;
}

// Pictures offered at every pass's end, 70 a second with the wobble of a
// sleep's wake-up: a slower display gets one each refresh.
TEST(PresentPacer, OneOfferedPictureEachRefresh)
{
    for (double hz : {60.0, 50.0, 30.0, 1e6 / 14267}) {
        SCOPED_TRACE(hz);
        PresentPacer pacer;
        pacer.set_rate(hz);
        for (int pass = 0; pass < 700; pass++) pacer.due((uint64_t)std::llround(pass * 1e6 / 70) + (pass % 3) * 700);
        EXPECT_NEAR((double)(pacer.presented() - 1) * 1e6 / (double)pacer.span_us(), std::min(hz, 70.0), 1.0);
    }
}

// A pass held up: the passes after it catch up at once, and the window
// shows the newest of them at the next refresh, never two together.
TEST(PresentPacer, AfterAStallNoPicturesPileUp)
{
    PresentPacer pacer;
    pacer.set_rate(60);
    uint64_t offered = 0, last = 0, least_gap = UINT64_MAX;
    for (int pass = 0; pass < 700; pass++) {
        uint64_t now = (uint64_t)std::llround(pass * 1e6 / 70) + (pass % 97 == 1 ? 30000 : 0);
        offered = now = std::max(now, offered + 100);
        if (!pacer.due(now)) continue;
        if (pacer.presented() > 1) least_gap = std::min(least_gap, now - last);
        last = now;
    }
    EXPECT_GE((double)least_gap, 1e6 / 70 - 1000) << "two of the passes that caught up were presented";
}

}  // namespace
