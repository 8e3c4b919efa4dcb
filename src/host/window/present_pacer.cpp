#include "host/window/present_pacer.h"

#include <cmath>

#include "platform/vga.h"

namespace {

constexpr double vga_hz = 1e6 / VgaDevice::frame_us;

}  // namespace

double present_rate_hz(unsigned chosen_hz, int display_hz)
{
    double hz = chosen_hz > 0 ? chosen_hz : display_hz > 0 ? display_hz : vga_hz;
    return std::fmin(hz, vga_hz);
}

void PresentPacer::set_rate(double hz)
{
    rate_hz_ = hz;
    period_us_ = hz > 0 ? (uint64_t)std::llround(1e6 / hz) : 0;
    next_us_ = 0;
}

bool PresentPacer::due(uint64_t now_us)
{
    if (period_us_ > 0) {
        // A wake-up a little early still belongs to this refresh.
        if (now_us + period_us_ / 8 < next_us_) return false;
        // On the refreshes' own beat; after a stall, from now.
        next_us_ = next_us_ + period_us_ > now_us ? next_us_ + period_us_ : now_us + period_us_;
    }
    if (presented_++ == 0) first_us_ = now_us;
    last_us_ = now_us;
    return true;
}
