/*
 * Turns a start time and a pass count into the end time of each pass.
 */
#include "platform/frame_pacer.h"

void FramePacer::start(uint64_t now_us)
{
    base_us_ = now_us;
    passes_ = 0;
}

uint64_t FramePacer::pass_end_us(uint64_t now_us)
{
    if (fps_ == 0) return now_us;
    passes_++;
    // Counted from the base, so rounding doesn't add up: at 60 fps pass 3 ends at 50000, not 3 x
    // 16666.
    uint64_t target = base_us_ + passes_ * 1000000ull / fps_;
    if (now_us > target + far_behind_us) {
        start(now_us);
        return now_us;
    }
    return target;
}
