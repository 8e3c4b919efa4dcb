// What --stats tells of a run's frame loop: its passes, when it began and
// ended, and how long each pass's work took before pacing.
#pragma once
#include <cstdint>
#include <vector>

struct PassStats {
    uint32_t passes = 0;
    uint64_t first_pass_start_us = 0;
    uint64_t last_pass_end_us = 0;
    // Each pass's time before pacing, counted by whole microseconds (the
    // last bucket takes everything longer), so a run of days stays small.
    static constexpr uint32_t work_buckets = 200001;
    std::vector<uint32_t> work_histogram = std::vector<uint32_t>(work_buckets, 0);
    uint32_t work_max_us = 0;

    void add_work(uint64_t us);
    // The smallest time that at least the fraction p of the passes took at most.
    uint32_t work_percentile(double p) const;
};
