/*
 * An end is recorded once from whichever thread meets it, then reported and padded with silence by
 * the reading thread.
 */
#include "host/audio/source_end.h"

#include <algorithm>
#include <cstdio>

#include "host/run/shown_text.h"

void SourceEnd::note(bool failed, const std::string& reason)
{
    int expected = running;
    // Only the thread that moves running to noting writes the fields, so two callers cannot race
    // on reason_.
    if (!state_.compare_exchange_strong(expected, noting, std::memory_order_acq_rel)) return;
    failed_ = failed;
    reason_ = reason;
    // Pairs with the acquire in happened(): a reader that sees done also sees failed_ and reason_
    // complete.
    state_.store(done, std::memory_order_release);
}

std::string SourceEnd::line() const
{
    return "zelm: input " + shown(input_name_) + (failed_ ? " failed: " : " ended: ") + reason_ +
           ", going on with silence";
}

void say_line(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void SourceEnd::report()
{
    if (reported_ || !happened()) return;
    reported_ = true;
    say_line(line());
}

size_t SourceEnd::silence_after(float* stereo, size_t made, size_t frames)
{
    if (made < frames) {
        report();
        std::fill(stereo + made * 2, stereo + frames * 2, 0.0f);
    }
    return frames;
}
