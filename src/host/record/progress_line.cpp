/*
 * Draws a progress line at most every half second unless told otherwise, overwriting the one
 * before. update() keeps the text in line_, and done() prints it once more with a newline and
 * turns later updates off.
 */
#include "host/record/progress_line.h"

#include <unistd.h>

#include "host/run/real_clock.h"

namespace {

void clock_text(double seconds, char* text, size_t size)
{
    // Fractions are cut, not rounded: 125.9 gives 2:05.
    long s = (long)seconds;
    std::snprintf(text, size, "%ld:%02ld", s / 60, s % 60);
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, double length_s)
    : out_(out),
      shown_(length_s > 0 && isatty(fileno(out)) == 1),
      length_s_(length_s),
      started_us_(host_monotonic_us()),
      next_us_(started_us_)
{}

void ProgressLine::update(double position_s, double machine_s, bool now_anyway)
{
    if (!shown_) return;
    uint64_t now = host_monotonic_us();
    if (now < next_us_ && !now_anyway) return;
    next_us_ = now + 500000;
    // Speed is machine time over real time: 30 machine seconds recorded in 10 real ones show as
    // 3.0x.
    double real_s = (double)(now - started_us_) / 1e6;
    char at[32], of[32];
    clock_text(position_s, at, sizeof at);
    clock_text(length_s_, of, sizeof of);
    // The cursor goes back to the start, so a warning meanwhile writes over the line.
    std::snprintf(line_, sizeof line_, "zelm: recording %s of %s, %.1fx real time", at, of,
                  real_s > 0 ? machine_s / real_s : 0.0);
    // The escape clears what a longer earlier line left to the right.
    std::fprintf(out_, "%s\033[K\r", line_);
    std::fflush(out_);
    printed_ = true;
}

void ProgressLine::done()
{
    if (printed_) std::fprintf(out_, "%s\033[K\n", line_);
    printed_ = false;
    shown_ = false;
}
