/*
 * Supplies the clock, sleep and calendar of a run without a window. The clock and sleep are free
 * functions that the methods forward to, so other code can use them without a HeadlessHost.
 */
#include "host/headless_host.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"

uint64_t host_monotonic_us()
{
    using namespace std::chrono;
    // steady_clock never runs backwards, but its zero point is arbitrary: only differences between
    // two readings mean anything.
    return (uint64_t)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void host_sleep_us(uint64_t microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

HeadlessHost::HeadlessHost(PassRecorder& recorder, bool real_time) : recorder_(recorder), real_time_(real_time) {}

uint64_t HeadlessHost::monotonic_us() { return host_monotonic_us(); }
void HeadlessHost::sleep_us(uint64_t microseconds) { host_sleep_us(microseconds); }

uint32_t HeadlessHost::calendar_start() { return calendar_start_seconds(real_time_); }
