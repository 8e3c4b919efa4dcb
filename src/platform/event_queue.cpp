#include "platform/event_queue.h"

EventQueue::Id EventQueue::schedule(uint64_t due_us, Callback callback, bool wakes)
{
    Id id = next_id_++;
    events_.emplace(due_us, Entry{id, std::move(callback), wakes});
    return id;
}

void EventQueue::cancel(Id id)
{
    for (auto it = events_.begin(); it != events_.end(); ++it)
        if (it->second.id == id) {
            events_.erase(it);
            return;
        }
}

uint64_t EventQueue::next_due() const { return events_.empty() ? UINT64_MAX : events_.begin()->first; }

uint64_t EventQueue::next_waking_due() const
{
    for (auto& [due, entry] : events_)
        if (entry.wakes) return due;
    return UINT64_MAX;
}

int EventQueue::run_due(uint64_t now_us)
{
    int ran = 0;
    while (!events_.empty() && events_.begin()->first <= now_us) {
        auto it = events_.begin();
        uint64_t due = it->first;
        Callback callback = std::move(it->second.callback);
        events_.erase(it);
        callback(due);
        ran++;
    }
    return ran;
}
