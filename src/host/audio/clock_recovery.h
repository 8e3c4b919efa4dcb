// Clock recovery between a producer that fills a ring on its own clock (a
// sound server, the speakers) and the card, which reads on the machine's.
// Neither clock can be trusted to match the other (a few hundred ppm apart
// is usual), so the reader steers how fast it consumes: a PI controller on
// the ring's smoothed fill turns the fill's distance from its target into a
// rate correction, and the integral term settles on the clocks' difference.
#pragma once
#include <cstddef>

class ClockRecovery {
public:
    // `target_frames`: the mean fill to hold. `rate_hz`: frames a second on
    // the reader's clock, to turn frames into time.
    ClockRecovery(double target_frames, double rate_hz);

    // One read: the fill seen before it and the frames it covers. Returns the
    // correction: input frames consumed per output frame, less one.
    double update(double fill_frames, size_t frames);

    double correction() const { return correction_; }
    // What the loop has learnt of the clocks' difference (its integral):
    // the correction less its answer to the fill's present error.
    double drift() const { return integral_; }
    double smoothed_fill() const { return smoothed_; }
    double target() const { return target_; }
    void set_target(double frames) { target_ = frames; }
    // Starts from where it stands (after a gap): the fill is taken as it is
    // now, the correction learnt so far is kept.
    void restart(double fill_frames);

    // The largest correction it applies: 0.2 % is a pitch change of a
    // thirtieth of a semitone, and several times what clocks differ by; a
    // lump the server delivers at once is taken back at 2 ms a second.
    static constexpr double max_correction = 0.002;

private:
    double target_, rate_hz_;
    double smoothed_;
    bool primed_ = false;
    double integral_ = 0.0;
    double correction_ = 0.0;
};
