// Timed work of the devices, in machine time.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class EventQueue {
public:
    using Callback = std::function<void(uint64_t due_us)>;
    using Id = uint64_t;

    // `wakes`: a real-time wait must wake for it on time. Work that nobody
    // can see until the next waking event (or until the waiting code runs
    // again) may run late, in order, each with its own due time.
    Id schedule(uint64_t due_us, Callback callback, bool wakes = true);
    void cancel(Id id);
    // Earliest due time, or UINT64_MAX when nothing is scheduled.
    uint64_t next_due() const;
    // The same of the events that wake a wait.
    uint64_t next_waking_due() const;
    // Runs, in time order, every event due at or before now_us; returns how many ran.
    int run_due(uint64_t now_us);

private:
    struct Entry {
        uint64_t due_us;
        Id id;
        Callback callback;
        bool wakes;
    };
    // In due order, equal times in the order scheduled. Few at a time, and
    // the card schedules one every slice: a vector keeps its room.
    std::vector<Entry> events_;
    Id next_id_ = 1;
};
