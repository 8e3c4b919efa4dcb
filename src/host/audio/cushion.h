// How much backlog a live feed needs: as little as keeps the ring from
// running dry between the producer's deliveries. Servers deliver unevenly
// (a fragment split in two, then one and a half at once), so the size is
// learnt from what is seen: the lowest slack over each window (what was
// waiting beyond what the read took) is held at a small margin; too little
// raises the cushion at once, too much lowers it slowly.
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

private:
    size_t size_, least_, most_, margin_, window_;
    int64_t lowest_slack_ = INT64_MAX;
    size_t seen_ = 0;
};
