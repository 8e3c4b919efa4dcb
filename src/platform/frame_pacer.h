// Holds the machine's speed: pass n of the frame loop ends n/fps seconds
// after the loop began. A slow pass is caught up by the passes after it; a
// run more than far_behind_us late starts counting afresh from where it is,
// rather than racing through passes to catch up.
#pragma once
#include <cstdint>

class FramePacer {
public:
    static constexpr uint64_t far_behind_us = 100000;

    explicit FramePacer(unsigned fps) : fps_(fps) {}
    bool paced() const { return fps_ > 0; }  // fps 0: unpaced
    void start(uint64_t now_us);
    // When the pass whose work was done at now_us is to end.
    uint64_t pass_end_us(uint64_t now_us);

private:
    unsigned fps_;
    uint64_t base_us_ = 0;
    uint64_t passes_ = 0;  // since base_us_
};
