// How often the window presents: the machine offers the picture at every
// pass's end and at the VGA's refresh while it waits, but a display that
// refreshes less often never shows some of those pictures, while presenting
// each costs as much. So a picture is presented at most once a refresh of the
// display (or of the VGA, where that is slower), the first one offered after
// the refresh began: the newest there is then.
#pragma once
#include <cstdint>

// The rate to present at: `chosen_hz` (--present-rate) when set, else the
// display's refresh (0: unknown); the VGA's own when the display is as fast.
double present_rate_hz(unsigned chosen_hz, int display_hz);

class PresentPacer {
public:
    void set_rate(double hz);
    double rate_hz() const { return rate_hz_; }
    // A picture offered at `now_us`: whether it is to be presented.
    bool due(uint64_t now_us);
    // Pictures presented, and over how long (from the first to the last).
    uint64_t presented() const { return presented_; }
    uint64_t span_us() const { return last_us_ - first_us_; }

private:
    double rate_hz_ = 0;
    uint64_t period_us_ = 0;  // 0: no rate yet, every picture offered
    uint64_t next_us_ = 0;
    uint64_t presented_ = 0, first_us_ = 0, last_us_ = 0;
};
