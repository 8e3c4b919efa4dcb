/*
 * Runs on host time or a virtual counter, chosen once at construction; each method here branches
 * on that choice.
 */
#include "platform/clock.h"

#include "platform/host.h"

Clock::Clock(Host& host) : host_(host), real_time_(host.real_time())
{
    if (real_time_) origin_us_ = host_.monotonic_us();
}

uint64_t Clock::now_us()
{
    if (!real_time_) return virtual_us_;
    return host_.monotonic_us() - origin_us_;
}

void Clock::wait_until_us(uint64_t t)
{
    if (!real_time_) {
        // A target already past is ignored, so virtual time never runs backwards.
        if (t > virtual_us_) virtual_us_ = t;
        return;
    }
    uint64_t now = now_us();
    if (t > now) host_.sleep_us(t - now);
}

void Clock::charge_us(uint64_t microseconds)
{
    if (!real_time_) virtual_us_ += microseconds;
}
