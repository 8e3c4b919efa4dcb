/*
 * Maps refresh numbers to video frame numbers in whole-number arithmetic, so no error builds up
 * over a long recording.
 */
#include "host/record/refresh_sampler.h"

#include "platform/vga.h"

RefreshSampler::RefreshSampler(unsigned fps) : fps_(fps) {}

int RefreshSampler::tick_num() const { return fps_ == 0 ? (int)VgaDevice::frame_us : 1; }
int RefreshSampler::tick_den() const { return fps_ == 0 ? 1000000 : (int)fps_; }
unsigned RefreshSampler::frames_a_second() const { return (unsigned)((tick_den() + tick_num() / 2) / tick_num()); }

// The first frame whose time is at or after refresh `index`.
int64_t RefreshSampler::first_frame_at_or_after(uint64_t index) const
{
    // Rounds up: at 30 frames a second a refresh at 100000 us gives frame 3, one a microsecond
    // later frame 4.
    uint64_t scaled = index * VgaDevice::frame_us * fps_;
    return (int64_t)((scaled + 999999) / 1000000);
}

RefreshSampler::Span RefreshSampler::frames_for(uint64_t index) const
{
    if (fps_ == 0) return Span{(int64_t)index, 1};
    int64_t first = first_frame_at_or_after(index);
    // The count runs to the next refresh's first frame, so spans join without gap or overlap; it
    // may be 0.
    return Span{first, (unsigned)(first_frame_at_or_after(index + 1) - first)};
}

uint64_t RefreshSampler::frame_start_us(int64_t n) const
{
    // Half the divisor rounds to the nearest: frame 1 at 60 a second starts at 16667 us.
    return ((uint64_t)n * 1000000ull * (uint64_t)tick_num() + (uint64_t)tick_den() / 2) / (uint64_t)tick_den();
}
