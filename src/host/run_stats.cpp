/*
 * Prints a run's figures as lines that begin with "stats: ". The processor time is read here, so
 * it covers the whole process up to this call and not the passes alone.
 */
#include "host/run_stats.h"

#include <sys/resource.h>


#include "platform/machine.h"
#include "platform/audio_input.h"

void print_run_stats(Machine& machine, const AudioInput* line_in, std::FILE* out)
{
    const PassStats& s = machine.stats();
    double seconds = (double)(s.last_pass_end_us - s.first_pass_start_us) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(out, "stats: passes %u\n", s.passes);
    std::fprintf(out, "stats: loop started at machine second %.3f\n", s.first_pass_start_us / 1e6);
    // The span runs from the first pass's start to the last one's end: 300 passes in 5 s print
    // 60.00, and a zero span prints 0.00.
    std::fprintf(out, "stats: passes a second %.2f\n", seconds > 0 ? s.passes / seconds : 0.0);
    std::fprintf(out, "stats: cpu seconds %.3f\n", cpu);
    if (s.passes > 0)
        std::fprintf(out, "stats: pass time us p50 %u p90 %u p99 %u max %u\n", s.work_percentile(0.5),
                     s.work_percentile(0.9), s.work_percentile(0.99), s.work_max_us);
    // Without a line-in the line is still printed, with zeros.
    std::fprintf(out, "stats: card ring underruns %llu overruns %llu\n",
                 (unsigned long long)(line_in ? line_in->underruns() : 0),
                 (unsigned long long)(line_in ? line_in->overruns() : 0));
}
