/*
 * Moves stereo frames from one producer thread to one consumer thread without locks, by frame
 * numbers that keep growing and are reduced modulo the capacity to find a slot. push() claims a
 * range, writes it, then publishes it; pop() copies first and afterwards checks the claim to see
 * which copied frames may have been overwritten.
 */
#include "host/audio/frame_ring.h"

#include <algorithm>
#include <stdexcept>

FrameRing::FrameRing(size_t capacity_frames)
    : capacity_(capacity_frames), samples_(new std::atomic<float>[capacity_frames * 2])
{
    if (capacity_frames == 0) throw std::invalid_argument("a frame ring needs room for a frame");
    for (size_t i = 0; i < capacity_ * 2; i++) samples_[i].store(0.0f, std::memory_order_relaxed);
}

void FrameRing::push(const float* stereo, size_t frames)
{
    uint64_t start = written_.load(std::memory_order_relaxed);
    uint64_t end = start + frames;
    // Only the newest capacity's worth can survive.
    size_t skip = frames > capacity_ ? frames - capacity_ : 0;
    // The claim must become visible before any sample changes. The fence pairs with the one in
    // pop(): a reader that saw a new sample also sees this claim.
    claimed_.store(end, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    size_t slot = (size_t)((start + skip) % capacity_);
    for (size_t i = skip; i < frames; i++) {
        samples_[slot * 2].store(stereo[i * 2], std::memory_order_relaxed);
        samples_[slot * 2 + 1].store(stereo[i * 2 + 1], std::memory_order_relaxed);
        if (++slot == capacity_) slot = 0;
    }
    written_.store(end, std::memory_order_release);
}

// read_ can be ahead of written: pop() may move it up to a claim not yet published. Hence the
// comparison before each unsigned subtraction, which would otherwise wrap.
uint64_t FrameRing::catch_up()
{
    uint64_t written = written_.load(std::memory_order_acquire);
    if (written > read_ && written - read_ > capacity_) {
        overruns_.fetch_add(written - capacity_ - read_, std::memory_order_relaxed);
        read_ = written - capacity_;
    }
    return written;
}

size_t FrameRing::available() const
{
    uint64_t written = written_.load(std::memory_order_acquire);
    return written > read_ ? (size_t)std::min<uint64_t>(written - read_, capacity_) : 0;
}

size_t FrameRing::pop(float* stereo, size_t frames)
{
    uint64_t written = catch_up();
    size_t n = written > read_ ? (size_t)std::min<uint64_t>(frames, written - read_) : 0;
    size_t slot = (size_t)(read_ % capacity_);
    for (size_t i = 0; i < n; i++) {
        stereo[i * 2] = samples_[slot * 2].load(std::memory_order_relaxed);
        stereo[i * 2 + 1] = samples_[slot * 2 + 1].load(std::memory_order_relaxed);
        if (++slot == capacity_) slot = 0;
    }
    // Frames below claimed - capacity may have been overwritten while we
    // copied them: drop that front of the copy.
    std::atomic_thread_fence(std::memory_order_acquire);
    uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    uint64_t oldest_intact = claimed > capacity_ ? claimed - capacity_ : 0;
    if (oldest_intact > read_) {
        // With capacity 8, read_ 0 and a pop of 4, a claim reaching 10 makes frame 2 the oldest
        // intact one: two frames are dropped, two move to the front, and read_ becomes 4.
        size_t spoilt = (size_t)std::min<uint64_t>(n, oldest_intact - read_);
        overruns_.fetch_add(oldest_intact - read_, std::memory_order_relaxed);
        std::copy(stereo + spoilt * 2, stereo + n * 2, stereo);
        n -= spoilt;
        read_ = oldest_intact + n;
    } else {
        read_ += n;
    }
    // One underrun per short call, however many frames are missing.
    if (n < frames) underruns_.fetch_add(1, std::memory_order_relaxed);
    read_told_.store(read_, std::memory_order_relaxed);
    return n;
}

// read_told_ may lag behind the consumer, so the producer may see too large a backlog.
size_t FrameRing::backlog() const
{
    uint64_t written = written_.load(std::memory_order_relaxed), read = read_told_.load(std::memory_order_relaxed);
    return written > read ? (size_t)std::min<uint64_t>(written - read, capacity_) : 0;
}

// Frames already overwritten still count as overruns through catch_up(), so discard(0) serves to
// settle that count.
size_t FrameRing::discard(size_t frames)
{
    uint64_t written = catch_up();
    size_t n = written > read_ ? (size_t)std::min<uint64_t>(frames, written - read_) : 0;
    read_ += n;
    read_told_.store(read_, std::memory_order_relaxed);
    return n;
}
