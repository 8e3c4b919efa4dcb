/*
 * Counts pass times in a histogram and finds percentiles by summing its buckets upward.
 */
#include "platform/pass_stats.h"

void PassStats::add_work(uint64_t us)
{
    uint32_t v = us > UINT32_MAX ? UINT32_MAX : (uint32_t)us;
    work_histogram[v < work_buckets ? v : work_buckets - 1]++;
    if (v > work_max_us) work_max_us = v;
}

uint32_t PassStats::work_percentile(double p) const
{
    uint64_t total = 0;
    for (uint32_t us = 0; us < work_buckets; us++) total += work_histogram[us];
    if (total == 0) return 0;
    // The rank wanted, counted from 1: 101 passes and p 0.95 give the 96th shortest.
    uint64_t wanted = (uint64_t)(p * (double)(total - 1) + 0.5) + 1, seen = 0;
    for (uint32_t us = 0; us < work_buckets; us++) {
        seen += work_histogram[us];
        // The last bucket mixes many times, so the longest one answers for it.
        if (seen >= wanted) return us + 1 == work_buckets ? work_max_us : us;
    }
    return work_max_us;
}
