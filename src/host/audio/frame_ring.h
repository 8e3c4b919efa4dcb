// A lock-free single-producer/single-consumer ring of stereo float frames
// between a host audio thread and the card's reads on the system thread.
//
// The producer never waits: a full ring overwrites its oldest frames. The
// consumer finds that out when it reads, skips what was overwritten and
// counts those frames as an overrun. A read that finds fewer frames than
// asked for takes what there is and counts an underrun.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class FrameRing {
public:
    explicit FrameRing(size_t capacity_frames);
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    size_t capacity() const { return capacity_; }

    // Producer side.
    void push(const float* stereo, size_t frames);
    // Frames pushed that the consumer has not taken yet, as far as it has said
    // (a producer that may run ahead of the reader holds back on it).
    size_t backlog() const;

    // Consumer side. Frames waiting (at most the capacity).
    size_t available() const;
    // Fills up to `frames` frames; fewer counts an underrun.
    size_t pop(float* stereo, size_t frames);
    // Drops up to `frames` of the oldest waiting frames, counted nowhere.
    size_t discard(size_t frames);

    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
    // Frames a reader above the ring threw away to keep the latency down.
    void count_overrun(uint64_t frames) { overruns_.fetch_add(frames, std::memory_order_relaxed); }

private:
    // Skips frames the producer has overwritten or is about to; returns the
    // newest frame number written.
    uint64_t catch_up();

    size_t capacity_;
    // One atomic per sample so that a read racing an overwrite is defined;
    // relaxed accesses compile to plain moves.
    std::unique_ptr<std::atomic<float>[]> samples_;
    // Frame numbers since the start: the producer announces how far it is
    // about to write (claimed), then publishes what it wrote (written).
    std::atomic<uint64_t> claimed_{0};
    std::atomic<uint64_t> written_{0};
    uint64_t read_ = 0;                   // the consumer's own
    std::atomic<uint64_t> read_told_{0};  // read_, for the producer
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> overruns_{0};
};
