// How much backlog a live feed needs: as little as keeps the ring from
// running dry between the producer's deliveries. Servers deliver unevenly
// (a fragment split in two, then one and a half at once), so the size is
// learnt from what is seen: the lowest slack over each window (what was
// waiting beyond what the read took) is held at a small margin; too little
// raises the cushion at once, too much lowers it slowly. The margin itself
// grows each time the ring runs dry (the slack wanders more than it allowed
// for: an hour at a fixed 2 ms ran dry about twice a minute, short by a
// millisecond each time) and is given back only after long quiet.
#pragma once
#include <cstddef>
#include <cstdint>

class Cushion {
public:
    // Frames: the starting size and the least it may shrink to; `window`: reads are
    // judged over this many frames.
    Cushion(size_t initial, size_t least, size_t most, size_t margin, size_t window);

    size_t frames() const { return size_; }
    // One read: what was waiting before it, what it took. True when the size changed.
    bool note(size_t waiting, size_t frames);
    // The ring ran dry: at least this much more was needed.
    void ran_dry(size_t short_by);
    size_t margin() const { return margin_; }

private:
    size_t size_, least_, most_, margin_, window_;
    size_t least_margin_, most_margin_, margin_step_;
    size_t windows_since_dry_ = 0;
    size_t since_growth_ = SIZE_MAX / 2;  // frames
    int64_t lowest_slack_ = INT64_MAX;
    size_t seen_ = 0;
};
