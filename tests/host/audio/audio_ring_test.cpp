// The ring between a host audio thread and the card, and the cushioned
// reader on top of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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

// A producer that delivers lumps of 120 numbered frames before every other
// card read of 60, and the card reading: the fill before the reads goes
// high, low, high, low, a dip of 30 below its mean.
struct LumpyProducer {
    LiveFeed& feed;
    size_t pushed = 0;
    int reads = 0;

    void push(size_t n)
    {
        feed.ring().push(numbered(pushed, n).data(), n);
        pushed += n;
    }
    std::vector<float> step(size_t frames = 60)
    {
        if (reads++ % 2 == 0) push(120);
        return read_feed(feed, frames);
    }
    // Steps until the card hears something; returns what it heard then.
    std::vector<float> until_heard(int most = 40)
    {
        for (int i = 0; i < most; i++)
            if (std::vector<float> got = step(); !got.empty()) return got;
        return {};
    }
};

// The cushion a lumpy producer's feed learns: the dip, a read and the margin of 4 ms.
constexpr double lumpy_cushion = 30 + 60 + 176;

TEST(LiveFeed, LearnsTheLumpsInSilenceThenReadsWholeFromTheNewestFrames)
{
    LiveFeed feed(4096, 100, 600);
    LumpyProducer producer{feed};
    producer.push(3000);  // piled up before the card's first read: stale
    int silent = 0;
    std::vector<float> heard;
    for (int i = 0; i < 60; i++) {
        std::vector<float> got = producer.step();
        if (got.empty() && heard.empty()) {
            silent++;
            continue;
        }
        ASSERT_EQ(got.size(), 120u) << "read " << i;
        heard.insert(heard.end(), got.begin(), got.end());
    }
    // A window of ten reads to learn (the fill's mean 130 in it), and as many
    // held back as come nearest to filling the cushion and the resampler's start.
    EXPECT_EQ(silent, 10 + (int)std::lround((lumpy_cushion + settle - 130) / 60));
    ASSERT_FALSE(heard.empty());
    EXPECT_GT(heard[0], 3000.0f) << "a frame from before the card's first read was heard";
    expect_frames_from(heard, 0, heard[0]);
    EXPECT_EQ(feed.underruns(), 0u);
    EXPECT_EQ(feed.overruns(), 0u);
    EXPECT_EQ(feed.figures().frames_missing, 0u);
    EXPECT_NEAR(feed.figures().target_fill_ms * 44.1, lumpy_cushion, 2.0);
    EXPECT_NEAR(feed.figures().mean_fill_ms * 44.1, lumpy_cushion, 35.0);
}

TEST(LiveFeed, ALateDeliveryIsBridgedAndAStoppedProducerWaitedFor)
{
    LiveFeed feed(4096, 100, 600);
    LumpyProducer producer{feed};
    ASSERT_FALSE(producer.until_heard().empty());
    for (int i = 0; i < 20; i++) ASSERT_EQ(producer.step().size(), 120u);
    // More than is there: what there is, and the rest counted.
    size_t waiting = feed.ring().available();
    std::vector<float> got = read_feed(feed, waiting + 100);
    size_t short_read = got.size() / 2;
    EXPECT_GT(short_read, waiting - 5);
    EXPECT_LT(short_read, waiting + 100);
    EXPECT_EQ(feed.underruns(), 1u);
    EXPECT_EQ(feed.figures().frames_missing, waiting + 100 - short_read);
    // The late frames go on where the sound left off, at once.
    float last = got[got.size() - 2];
    producer.push(120);
    got = read_feed(feed, 50);
    ASSERT_EQ(got.size(), 100u);
    expect_frames_from(got, 0, last + 1);
    // A read that finds nothing at all: the producer stopped; wait for a cushion again.
    EXPECT_GT(read_feed(feed, 200).size(), 0u);
    EXPECT_TRUE(read_feed(feed, 50).empty());
    EXPECT_EQ(feed.underruns(), 3u);
    double before_ms = feed.figures().target_fill_ms;
    EXPECT_GT(before_ms * 44.1, lumpy_cushion) << "running dry grows the cushion";
    producer.push((size_t)(before_ms * 44.1) / 2);
    EXPECT_TRUE(read_feed(feed, 50).empty()) << "read before the cushion was back";
    producer.push((size_t)(before_ms * 44.1));
    EXPECT_EQ(read_feed(feed, 50).size(), 100u);
    EXPECT_EQ(feed.underruns(), 3u);
}

TEST(LiveFeed, AProducerThatRunsAheadIsCutBackToTheCushion)
{
    LiveFeed feed(4096, 100, 600);
    LumpyProducer producer{feed};
    ASSERT_FALSE(producer.until_heard().empty());
    size_t left = feed.ring().available();
    producer.push(3000);
    std::vector<float> got = read_feed(feed, 100);
    ASSERT_EQ(got.size(), 200u);
    // Cut back to this read and the cushion, so the sound goes on from as
    // far back before the newest frame, through a resampler started afresh.
    size_t cushion = (size_t)std::lround(feed.figures().target_fill_ms * 44.1);
    EXPECT_NEAR((double)feed.overruns(), (double)(left + 3000 - 100 - cushion), 1.0);
    expect_frames_from(got, 0, (double)(producer.pushed - 100 - cushion) + settle);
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
