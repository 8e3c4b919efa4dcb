/*
 * Turns the figures a run left in its machine and its line-in source into lines that begin with
 * "stats: ". The processor time comes in as an argument, so the caller chooses when
 * process_cpu_seconds is read. Figures that need passes or a feed are left out when there are
 * none.
 */
#include "host/run/run_stats.h"

#include <sys/resource.h>


#include "platform/audio_input.h"
#include "platform/machine.h"

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart: 1 s 700000 us of user and 0 s 600000 us of system
    // time give 1 + 1300000 / 1e6 = 2.3.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void print_run_stats(Machine& machine, const AudioInput* line_in, double cpu, std::FILE* out)
{
    const PassStats& s = machine.stats();
    double seconds = (double)(s.last_pass_end_us - s.first_pass_start_us) / 1e6;
    std::fprintf(out, "stats: passes %u\n", s.passes);
    std::fprintf(out, "stats: loop started at machine second %.3f\n", s.first_pass_start_us / 1e6);
    // 300 passes over a span of 5 s print 60.00; a span of zero prints 0.00 instead of dividing by
    // it.
    std::fprintf(out, "stats: passes a second %.2f\n", seconds > 0 ? s.passes / seconds : 0.0);
    std::fprintf(out, "stats: cpu seconds %.3f\n", cpu);
    if (s.passes > 0)
        std::fprintf(out, "stats: pass time us p50 %u p90 %u p99 %u max %u\n", s.work_percentile(0.5),
                     s.work_percentile(0.9), s.work_percentile(0.99), s.work_max_us);
    std::fprintf(out, "stats: card ring underruns %llu overruns %llu\n",
                 (unsigned long long)(line_in ? line_in->underruns() : 0),
                 (unsigned long long)(line_in ? line_in->overruns() : 0));
    // A null line_in and a source without feed figures both end as an empty optional, so one test
    // covers the two.
    if (auto feed = line_in ? line_in->feed_figures() : std::nullopt) {
        std::fprintf(out, "stats: line-in fill ms mean %.1f min %.1f max %.1f target %.1f\n", feed->mean_fill_ms,
                     feed->min_fill_ms, feed->max_fill_ms, feed->target_fill_ms);
        std::fprintf(out, "stats: line-in clock correction ppm %+.0f (from %+.0f to %+.0f)\n", feed->correction_ppm,
                     feed->lowest_correction_ppm, feed->highest_correction_ppm);
        std::fprintf(out, "stats: line-in frames lost %llu missing %llu\n", (unsigned long long)feed->frames_lost,
                     (unsigned long long)feed->frames_missing);
    }
}
