// Whether a capture stream is delivering, as its reader sees it. The stream
// goes with the sound server (a restart, a device unplugged) and is made
// anew once the server is back; each change is one line on standard error,
// said on the reading thread, so that it comes among the run's other lines.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CaptureLink {
public:
    explicit CaptureLink(std::string input_name) : input_name_(std::move(input_name)) {}

    // libpulse's thread. A stream delivers (again), from `source`.
    void up(const std::string& source);
    // It stopped for `reason`; silence until up().
    void down(const std::string& reason);
    // How long to wait before the next try: 0.1 s, doubling up to a second
    // (a restart takes about that); back to 0.1 s once it is up.
    unsigned retry_ms();

    // The reading thread.
    bool delivering() const { return delivering_.load(std::memory_order_acquire); }
    // Says what changed since the last call; true when a stream came up
    // since (the reader starts afresh on it).
    bool report();

private:
    std::string input_name_;
    std::atomic<bool> delivering_{false};
    std::atomic<uint64_t> ups_{0}, downs_{0};
    uint64_t ups_seen_ = 0, downs_seen_ = 0;
    std::mutex mutex_;
    std::string reason_, source_;
    unsigned retry_ms_ = first_retry_ms;
    static constexpr unsigned first_retry_ms = 100, most_retry_ms = 1000;
};
