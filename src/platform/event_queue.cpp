/*
 * Keeps events sorted by due time, so that the next one is at the front and run_due() can take
 * them off as time reaches them.
 */
#include "platform/event_queue.h"

#include <algorithm>

EventQueue::Id EventQueue::schedule(uint64_t due_us, Callback callback, bool wakes)
{
    Id id = next_id_++;
    // upper_bound finds the place after events with the same due time, where lower_bound would put
    // the new one before them.
    auto after = std::upper_bound(events_.begin(), events_.end(), due_us,
                                  [](uint64_t due, const Entry& e) { return due < e.due_us; });
    events_.insert(after, Entry{due_us, id, std::move(callback), wakes});
    return id;
}

void EventQueue::cancel(Id id)
{
    auto it = std::find_if(events_.begin(), events_.end(), [id](const Entry& e) { return e.id == id; });
    if (it != events_.end()) events_.erase(it);
}

uint64_t EventQueue::next_due() const { return events_.empty() ? UINT64_MAX : events_.front().due_us; }

uint64_t EventQueue::next_waking_due() const
{
    for (const Entry& e : events_)
        if (e.wakes) return e.due_us;
    return UINT64_MAX;
}

int EventQueue::run_due(uint64_t now_us)
{
    int ran = 0;
    while (!events_.empty() && events_.front().due_us <= now_us) {
        uint64_t due = events_.front().due_us;
        Callback callback = std::move(events_.front().callback);
        // The event leaves the queue before its callback runs, so the callback may schedule or
        // cancel freely. What it schedules at or before now_us still runs in this call.
        events_.erase(events_.begin());
        callback(due);
        ran++;
    }
    return ran;
}
