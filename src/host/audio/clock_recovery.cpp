#include "host/audio/clock_recovery.h"

#include <algorithm>

namespace {

// The fill jumps by a whole server fragment as each arrives: smoothed over
// a second, that sawtooth is gone and a drift of the mean is left.
constexpr double smoothing_s = 1.0;
// A second-order loop, critically damped, that settles in about a minute:
// slow beside the smoothing (stable), quick beside any real drift.
constexpr double natural_rad_s = 0.12;
constexpr double kp = 2.0 * natural_rad_s;            // per second of fill error
constexpr double ki = natural_rad_s * natural_rad_s;  // per second, per second

}  // namespace

ClockRecovery::ClockRecovery(double target_frames, double rate_hz)
    : target_(target_frames), rate_hz_(rate_hz), smoothed_(target_frames)
{}

void ClockRecovery::restart(double fill_frames)
{
    smoothed_ = fill_frames;
    primed_ = true;
}

double ClockRecovery::update(double fill_frames, size_t frames)
{
    if (frames == 0) return correction_;
    double dt = (double)frames / rate_hz_;
    if (!primed_) restart(fill_frames);
    smoothed_ += (fill_frames - smoothed_) * std::min(1.0, dt / smoothing_s);
    double error_s = (smoothed_ - target_) / rate_hz_;
    double limit = max_correction;
    // The integral holds the clocks' difference. While the correction is at
    // its limit the fill's error says nothing of that difference (a lump is
    // being worked off): learning then would wind it up and overshoot.
    double wanted = kp * error_s + integral_;
    bool saturated = (wanted > limit && error_s > 0) || (wanted < -limit && error_s < 0);
    if (!saturated) integral_ = std::clamp(integral_ + ki * error_s * dt, -limit, limit);
    correction_ = std::clamp(kp * error_s + integral_, -limit, limit);
    return correction_;
}
