// The ring between a host audio thread and the card, and the cushioned
// reader on top of it.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "host/audio/frame_ring.h"
#include "host/audio/live_feed.h"

namespace {

// Frames numbered from `first`: left n, right -n, so a torn frame shows.
std::vector<float> numbered(size_t first, size_t count)
{
    std::vector<float> v(count * 2);
    for (size_t i = 0; i < count; i++) {
        v[i * 2] = (float)(first + i);
        v[i * 2 + 1] = -(float)(first + i);
    }
    return v;
}

std::vector<float> pop(FrameRing& ring, size_t frames)
{
    std::vector<float> v(frames * 2);
    v.resize(ring.pop(v.data(), frames) * 2);
    return v;
}

TEST(FrameRing, WrapsAroundKeepingOrder)
{
    FrameRing ring(8);
    ring.push(numbered(0, 5).data(), 5);
    EXPECT_EQ(pop(ring, 3), numbered(0, 3));
    ring.push(numbered(5, 6).data(), 6);  // slots 5..7 then 0..2
    EXPECT_EQ(ring.available(), 8u);
    EXPECT_EQ(pop(ring, 8), numbered(3, 8));
    EXPECT_EQ(ring.underruns(), 0u);
    EXPECT_EQ(ring.overruns(), 0u);
}

TEST(FrameRing, AShortReadTakesWhatThereIsAndCountsAnUnderrun)
{
    FrameRing ring(8);
    ring.push(numbered(0, 3).data(), 3);
    EXPECT_EQ(pop(ring, 5), numbered(0, 3));
    EXPECT_EQ(ring.underruns(), 1u);
    EXPECT_TRUE(pop(ring, 1).empty());
    EXPECT_EQ(ring.underruns(), 2u);
    ring.push(numbered(3, 2).data(), 2);
    EXPECT_EQ(pop(ring, 2), numbered(3, 2));
    EXPECT_EQ(ring.underruns(), 2u);
}

TEST(FrameRing, AFullRingDropsTheOldestAndCountsThem)
{
    FrameRing ring(8);
    ring.push(numbered(0, 6).data(), 6);
    ring.push(numbered(6, 6).data(), 6);
    EXPECT_EQ(pop(ring, 8), numbered(4, 8));
    EXPECT_EQ(ring.overruns(), 4u);
    // One push larger than the ring keeps its newest frames.
    ring.push(numbered(12, 20).data(), 20);
    EXPECT_EQ(pop(ring, 8), numbered(24, 8));
    EXPECT_EQ(ring.overruns(), 16u);
    EXPECT_EQ(ring.underruns(), 0u);
}

// A producer thread pushing as fast as it can into a small ring while the
// consumer reads odd sizes: no frame is torn, reordered or repeated, and every
// frame is either read or counted as dropped.
TEST(FrameRing, ProducerThreadAgainstConsumer)
{
    constexpr size_t total = 2'000'000;
    FrameRing ring(256);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::mt19937 rng(1);
        for (size_t next = 0; next < total;) {
            size_t n = std::min<size_t>(1 + rng() % 300, total - next);
            ring.push(numbered(next, n).data(), n);
            next += n;
        }
        done = true;
    });
    std::mt19937 rng(2);
    std::vector<float> buffer(400 * 2);
    double last = -1;
    size_t received = 0;
    bool ok = true;
    for (bool finished = false; !finished;) {
        finished = done.load();  // one more read after the producer ends drains the ring
        size_t n = ring.pop(buffer.data(), 1 + rng() % 400);
        for (size_t i = 0; i < n && ok; i++) {
            float left = buffer[i * 2], right = buffer[i * 2 + 1];
            if (right != -left || left <= last) ok = false;
            last = left;
        }
        received += n;
        if (n < 50) std::this_thread::yield();
    }
    producer.join();
    received += ring.pop(buffer.data(), 400);
    EXPECT_TRUE(ok) << "a frame was torn or out of order after " << last;
    EXPECT_EQ(received + ring.overruns(), total);
    EXPECT_GT(ring.overruns(), 0u) << "the consumer should have fallen behind a few times";
    EXPECT_GT(received, 0u);
}

std::vector<float> read_feed(LiveFeed& feed, size_t frames)
{
    std::vector<float> v(frames * 2);
    v.resize(feed.read(v.data(), frames) * 2);
    return v;
}

// The feed reads through a resampler, so a numbered frame comes out as
// nearly its number, a frame or so late; after each start it drops the
// first frames (`settle`) its filter makes from silence.
constexpr size_t settle = 32;
void expect_frames_from(const std::vector<float>& got, size_t from, double first)
{
    ASSERT_GT(got.size() / 2, from);
    ASSERT_NEAR(got[from * 2], first + (double)from, 2.0) << "the wrong frames";
    for (size_t i = from; i < got.size() / 2; i++) {
        ASSERT_NEAR(got[i * 2], got[from * 2] + (double)(i - from), 0.5) << "frame " << i;
        ASSERT_EQ(got[i * 2 + 1], -got[i * 2]) << "frame " << i;
    }
}

TEST(LiveFeed, StartsFromTheNewestFramesAndCountsNothingForTheBacklog)
{
    LiveFeed feed(1024, 100);
    feed.ring().push(numbered(0, 3000).data(), 3000);  // laps the ring before the card reads
    std::vector<float> got = read_feed(feed, 50);
    ASSERT_EQ(got.size(), 100u);
    // It keeps the read and the cushion: the read starts 150 frames back.
    expect_frames_from(got, 0, 2850.0 + settle);
    EXPECT_EQ(feed.overruns(), 0u);
    EXPECT_EQ(feed.underruns(), 0u);
    // The cushion, less the settling and what the resampler holds ahead.
    EXPECT_LE(feed.ring().available(), 100u - settle);
    EXPECT_GE(feed.ring().available(), 100u - settle - 25);
}

TEST(LiveFeed, BuildsACushionInSilenceThenReadsWhole)
{
    LiveFeed feed(1024, 100);
    size_t pushed = 0;
    auto push = [&](size_t n) {
        feed.ring().push(numbered(pushed, n).data(), n);
        pushed += n;
    };
    push(60);
    EXPECT_TRUE(read_feed(feed, 50).empty());  // 60 < 50 + 100
    push(60);
    EXPECT_TRUE(read_feed(feed, 50).empty());
    push(60);
    std::vector<float> got = read_feed(feed, 50);
    ASSERT_EQ(got.size(), 100u);
    expect_frames_from(got, 0, settle);
    // In step from here on: blocks of 60 in, reads of 60 out, none short,
    // every frame in its place.
    for (int i = 0; i < 20; i++) {
        push(60);
        got = read_feed(feed, 60);
        ASSERT_EQ(got.size(), 120u);
        expect_frames_from(got, 0, got[0]);
    }
    EXPECT_EQ(feed.underruns(), 0u);
    EXPECT_EQ(feed.figures().frames_missing, 0u);
}

TEST(LiveFeed, ALateDeliveryIsBridgedAndAStoppedProducerWaitedFor)
{
    LiveFeed feed(1024, 100);
    feed.ring().push(numbered(0, 200).data(), 200);
    EXPECT_EQ(read_feed(feed, 100).size(), 200u);
    // Less is there than this read needs: what there is, and the rest counted.
    size_t short_read = read_feed(feed, 150).size() / 2;
    EXPECT_GT(short_read, 20u);
    EXPECT_LT(short_read, 150u);
    EXPECT_EQ(feed.underruns(), 1u);
    EXPECT_EQ(feed.figures().frames_missing, 150u - short_read);
    // The late frames go on where the sound left off, at once.
    feed.ring().push(numbered(200, 60).data(), 60);
    std::vector<float> got = read_feed(feed, 50);
    ASSERT_EQ(got.size(), 100u);
    expect_frames_from(got, 0, settle + 100.0 + (double)short_read);
    // A read that finds nothing at all: the producer stopped; wait for a cushion again.
    EXPECT_GT(read_feed(feed, 200).size(), 0u);
    EXPECT_TRUE(read_feed(feed, 50).empty());
    EXPECT_EQ(feed.underruns(), 3u);
    feed.ring().push(numbered(260, 150).data(), 150);
    EXPECT_TRUE(read_feed(feed, 50).empty());  // the cushion has grown past 100 for it
    EXPECT_EQ(feed.underruns(), 3u);
    EXPECT_GT(feed.figures().target_fill_ms, 100.0 * 1000 / 44100);
}

TEST(LiveFeed, AProducerThatRunsAheadIsCutBackToTheCushion)
{
    LiveFeed feed(4096, 100);
    feed.ring().push(numbered(0, 200).data(), 200);
    read_feed(feed, 100);
    size_t left = feed.ring().available();
    feed.ring().push(numbered(200, 3000).data(), 3000);
    std::vector<float> got = read_feed(feed, 100);
    ASSERT_EQ(got.size(), 200u);
    // Cut back to this read and the cushion: 3200 written, so the sound goes
    // on from frame 3000, through a resampler started afresh.
    EXPECT_EQ(feed.overruns(), left + 3000u - 200u);
    expect_frames_from(got, 0, 3000.0 + settle);
}

TEST(LiveFeed, AProducerThatEndedBeforeTheFirstReadCountsNothingLost)
{
    LiveFeed feed(4096, 100);
    feed.ring().push(numbered(0, 100000).data(), 100000);
    SourceEnd end("monitor");
    end.failed("Connection terminated");
    testing::internal::CaptureStderr();
    std::vector<float> v(1000 * 2);
    for (int i = 0; i < 5; i++) EXPECT_EQ(read_live(feed, end, v.data(), 1000), 1000u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(feed.overruns(), 0u);
    EXPECT_EQ(feed.underruns(), 0u);
}

TEST(LiveFeed, DrainTakesTheRestWithoutACushion)
{
    LiveFeed feed(1024, 100);
    feed.ring().push(numbered(0, 30).data(), 30);
    std::vector<float> v(100 * 2);
    EXPECT_EQ(feed.drain(v.data(), 100), 30u);
    EXPECT_EQ(feed.drain(v.data(), 100), 0u);
}

}  // namespace
