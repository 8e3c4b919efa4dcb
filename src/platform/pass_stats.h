// What --stats tells of a run's frame loop: its passes, when it began and
// ended, and how long each pass's work took before pacing.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

struct PassStats {
    uint32_t passes = 0;
    uint64_t first_pass_start_us = 0;
    uint64_t last_pass_end_us = 0;
    // Each pass's time before pacing, counted by whole microseconds (the
    // last bucket takes everything longer), so a run of days stays small.
    // Fresh zero pages from calloc: only the buckets a run reaches take memory.
    static constexpr uint32_t work_buckets = 200001;
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> work_histogram{
        static_cast<uint32_t*>(std::calloc(work_buckets, sizeof(uint32_t)))};
    uint32_t work_max_us = 0;

    void add_work(uint64_t us);
    // The smallest time that at least the fraction p of the passes took at most.
    uint32_t work_percentile(double p) const;
};
