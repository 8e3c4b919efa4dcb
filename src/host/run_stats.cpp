#include "host/run_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "platform/machine.h"
#include "platform/sound_card.h"

void print_run_stats(Machine& machine, std::FILE* out)
{
    const PassStats& s = machine.stats();
    double seconds = (double)(s.last_pass_end_us - s.first_pass_start_us) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(out, "stats: passes %u\n", s.passes);
    std::fprintf(out, "stats: loop started at machine second %.3f\n", s.first_pass_start_us / 1e6);
    std::fprintf(out, "stats: passes a second %.2f\n", seconds > 0 ? s.passes / seconds : 0.0);
    std::fprintf(out, "stats: cpu seconds %.3f\n", cpu);
    std::vector<uint32_t> work = s.work_us;
    if (!work.empty()) {
        std::sort(work.begin(), work.end());
        auto pct = [&](double p) { return work[std::min(work.size() - 1, (size_t)(p * (work.size() - 1) + 0.5))]; };
        std::fprintf(out, "stats: pass time us p50 %u p90 %u p99 %u max %u\n", pct(0.5), pct(0.9), pct(0.99),
                     work.back());
    }
    SoundCard* card = SoundCard::of(machine);
    AudioInput* line_in = card ? card->line_in() : nullptr;
    std::fprintf(out, "stats: card ring underruns %llu overruns %llu\n",
                 (unsigned long long)(line_in ? line_in->underruns() : 0),
                 (unsigned long long)(line_in ? line_in->overruns() : 0));
}
