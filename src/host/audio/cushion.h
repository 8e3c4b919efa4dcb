// How much backlog a live feed needs: as little as keeps the ring from
// running dry between the producer's deliveries. Servers deliver in lumps,
// and their size changes as other clients come and go, so it is learnt from
// what is seen: over each window the fill dips below its mean by a lump's
// worth, and a read takes its frames; the cushion (the mean fill to hold) is
// the largest dip and read of the last few windows, and a margin. Being
// measured from the fill's own mean, it is right from the first window, and
// follows a change of the lumps within seconds. The margin grows each time
// the ring runs dry (the deliveries wander more than it allowed for: an hour
// at a fixed 2 ms ran dry about twice a minute, short by a millisecond each
// time) and is given back only after long quiet.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class Cushion {
public:
    // Frames: the starting size, the least and most it may take, the margin
    // to begin with; `window`: reads are judged over this many frames.
    Cushion(size_t initial, size_t least, size_t most, size_t margin, size_t window);

    size_t frames() const { return size_; }
    // One read: what was waiting before it, what it took. True when the size changed.
    bool note(size_t waiting, size_t frames);
    // The ring ran dry: at least this much more was needed.
    void ran_dry(size_t short_by);
    size_t margin() const { return margin_; }
    // Windows judged so far (since the start or the last forget()).
    size_t windows() const { return windows_; }
    // The mean fill of the last window judged.
    double last_mean() const { return last_mean_; }
    // The feed starts afresh (after a gap): what was learnt of the lumps stays.
    void forget_window();

    static constexpr size_t history_windows = 8;

private:
    size_t size_, least_, most_, margin_, window_;
    size_t least_margin_, most_margin_, margin_step_;
    size_t windows_since_dry_ = 0;
    size_t since_growth_ = SIZE_MAX / 2;  // frames
    // The window being judged.
    double fill_sum_ = 0;
    size_t seen_ = 0, lowest_ = SIZE_MAX, largest_read_ = 0;
    // The dip and read of the last windows, newest at next_.
    std::array<size_t, history_windows> needs_{};
    size_t next_ = 0, windows_ = 0;
    double last_mean_ = 0;
};
