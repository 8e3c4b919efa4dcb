/*
 * Passes the state of a capture stream from libpulse's thread to the reading thread. up() and
 * down() store their text under the mutex before raising an atomic counter, and report() compares
 * the counters with those it last saw, so a new count comes with its text in place. Changes
 * between two reports merge into at most one line of each kind.
 */
#include "host/audio/capture_link.h"

#include <algorithm>
#include <cstdio>

#include "host/run/shown_text.h"

void CaptureLink::up(const std::string& source)
{
    {
        std::lock_guard lock(mutex_);
        source_ = source;
        retry_ms_ = first_retry_ms;
    }
    delivering_.store(true, std::memory_order_release);
    ups_.fetch_add(1, std::memory_order_acq_rel);
}

// A failure before any stream came up still counts, as both counters are zero then.
void CaptureLink::down(const std::string& reason)
{
    // Said once a loss: the tries that fail after it are the same loss.
    if (!delivering_.exchange(false, std::memory_order_acq_rel) && (ups_.load() > 0 || downs_.load() > 0)) return;
    {
        std::lock_guard lock(mutex_);
        reason_ = reason;
    }
    downs_.fetch_add(1, std::memory_order_acq_rel);
}

unsigned CaptureLink::retry_ms()
{
    std::lock_guard lock(mutex_);
    unsigned wait = retry_ms_;
    // Successive calls return 100, 200, 400, 800 and then 1000 ms until up() resets the wait.
    retry_ms_ = std::min(most_retry_ms, retry_ms_ * 2);
    return wait;
}

bool CaptureLink::report()
{
    uint64_t ups = ups_.load(std::memory_order_acquire), downs = downs_.load(std::memory_order_acquire);
    if (ups == ups_seen_ && downs == downs_seen_) return false;
    std::string reason, source;
    {
        std::lock_guard lock(mutex_);
        reason = reason_;
        source = source_;
    }
    // The first stream's coming up is the start, not news.
    if (downs != downs_seen_)
        std::fprintf(stderr, "zelm: input %s failed: %s, going on with silence until it is back\n", input_name_.c_str(),
                     reason.c_str());
    if (ups != ups_seen_ && downs > 0 && delivering())
        std::fprintf(stderr, "zelm: input %s is back (%s)\n", input_name_.c_str(), shown(source).c_str());
    std::fflush(stderr);
    // Must be worked out before ups_seen_ is overwritten.
    bool came_up = ups != ups_seen_;
    ups_seen_ = ups;
    downs_seen_ = downs;
    return came_up;
}
