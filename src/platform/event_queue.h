// Timed work of the devices, in machine time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

class EventQueue {
public:
    using Callback = std::function<void(uint64_t due_us)>;
    using Id = uint64_t;

    Id schedule(uint64_t due_us, Callback callback);
    void cancel(Id id);
    // Earliest due time, or UINT64_MAX when nothing is scheduled.
    uint64_t next_due() const;
    // Runs, in time order, every event due at or before now_us; returns how many ran.
    int run_due(uint64_t now_us);

private:
    struct Entry { Id id; Callback callback; };
    std::multimap<uint64_t, Entry> events_;
    Id next_id_ = 1;
};
