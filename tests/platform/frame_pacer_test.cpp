// Frame pacing: the grid of pass ends, catching up after a slow pass, the
// fresh start when far behind; and the same through the machine on a
// real-time clock that the test steps.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_pacer.h"
#include "platform/pc.h"
#include "support/board.h"

namespace {

TEST(FramePacer, PassesEndOnAGridOfOneOverFps)
{
    FramePacer pacer(70);
    pacer.start(500);
    for (uint64_t n = 1; n <= 140; n++)
        EXPECT_EQ(pacer.pass_end_us(500 + (n - 1) * 14285), 500 + n * 1000000 / 70) << n;
    FramePacer unpaced(0);
    EXPECT_FALSE(unpaced.paced());
    EXPECT_EQ(unpaced.pass_end_us(1234), 1234u);
}

TEST(FramePacer, ASlowPassIsCaughtUpAndFarBehindStartsAfresh)
{
    FramePacer pacer(100);  // 10 ms a pass
    pacer.start(0);
    EXPECT_EQ(pacer.pass_end_us(2000), 10000u);
    EXPECT_EQ(pacer.pass_end_us(45000), 20000u) << "late: ends at once, the grid stays";
    EXPECT_EQ(pacer.pass_end_us(46000), 30000u);
    EXPECT_EQ(pacer.pass_end_us(47000), 40000u);
    EXPECT_EQ(pacer.pass_end_us(48000), 50000u) << "caught up";
    // More than far_behind_us late: counting starts afresh where the run is.
    uint64_t late = 60000 + FramePacer::far_behind_us + 1;
    EXPECT_EQ(pacer.pass_end_us(late), late);
    EXPECT_EQ(pacer.pass_end_us(late + 1000), late + 10000);
    // Exactly far_behind_us late is still caught up.
    FramePacer edge(100);
    edge.start(0);
    EXPECT_EQ(edge.pass_end_us(10000 + FramePacer::far_behind_us), 10000u);
}

// The machine on a real-time clock: each pass takes `work` of the host's
// time, then frame_end sleeps to the pass's end.
class RealTimePacing : public ::testing::Test {
protected:
    RealTimePacing() : machine(host, MachineConfig{}), current(machine) {}

    // Runs passes of the given work; returns the machine time at each pass's end.
    std::vector<uint64_t> run(const std::vector<uint64_t>& work_us)
    {
        std::vector<uint64_t> ends;
        for (uint64_t w : work_us) {
            host.step(w);
            platform_frame_end();
            ends.push_back(machine.clock.now_us());
        }
        return ends;
    }

    SteppingHost host;
    Machine machine;
    CurrentMachine current;
};

TEST_F(RealTimePacing, OnTimePassesEndOnTheGrid)
{
    bios_set_video_mode(0x13);
    platform_loop_start();
    uint64_t start = machine.clock.now_us();
    std::vector<uint64_t> ends = run(std::vector<uint64_t>(70, 3000));
    for (size_t n = 0; n < ends.size(); n++) EXPECT_EQ(ends[n], start + (n + 1) * 1000000 / 70) << "pass " << n;
    EXPECT_EQ(ends.back() - start, 1000000u) << "70 passes in one second of the host's clock";
    EXPECT_EQ(host.slept_us, 1000000u - 70 * 3000);
    EXPECT_EQ(machine.stats().passes, 70u);
    EXPECT_EQ(machine.stats().work_percentile(0.5), 3000u);
}

TEST_F(RealTimePacing, ASlowPassIsCaughtUpByThePassesAfterIt)
{
    bios_set_video_mode(0x13);
    platform_loop_start();
    uint64_t start = machine.clock.now_us();
    // Pass 2 takes 50 ms, three and a half passes' worth.
    std::vector<uint64_t> ends = run({3000, 3000, 50000, 3000, 3000, 3000, 3000, 3000});
    auto grid = [&](uint64_t n) { return start + n * 1000000 / 70; };
    EXPECT_EQ(ends[1], grid(2));
    EXPECT_EQ(ends[2], grid(2) + 50000) << "the slow pass ends late, without a sleep";
    EXPECT_EQ(ends[3], grid(2) + 53000) << "still behind: no sleep";
    EXPECT_EQ(ends[4], grid(2) + 56000);
    EXPECT_EQ(ends[5], grid(2) + 59000);
    EXPECT_EQ(ends[6], grid(7)) << "caught up: back on the grid";
    EXPECT_EQ(ends[7], grid(8));
}

TEST_F(RealTimePacing, FarBehindStartsCountingAfresh)
{
    bios_set_video_mode(0x13);
    platform_loop_start();
    uint64_t start = machine.clock.now_us();
    std::vector<uint64_t> ends = run({3000, 300000, 3000, 3000});
    uint64_t late = start + 1000000 / 70 + 300000;
    EXPECT_EQ(ends[1], late) << "no sleep after the long pass";
    EXPECT_EQ(ends[2], late + 1000000 / 70) << "a new grid from where the run is, not a race";
    EXPECT_EQ(ends[3], late + 2 * 1000000 / 70);
}

}  // namespace
