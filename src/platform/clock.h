// Machine time in microseconds: the host's monotonic clock with a window, a
// virtual clock headless that moves only when told to.
#pragma once
#include <cstdint>

class Host;

class Clock {
public:
    explicit Clock(Host& host);
    uint64_t now_us();
    bool real_time() const { return real_time_; }
    // Virtual: jump forward; real: sleep until then.
    void wait_until_us(uint64_t t);
    void charge_us(uint64_t microseconds);  // cost of an access on a virtual clock

private:
    Host& host_;
    bool real_time_;
    uint64_t origin_us_ = 0;
    uint64_t virtual_us_ = 0;
};
