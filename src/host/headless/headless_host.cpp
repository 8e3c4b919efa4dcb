/*
 * Takes time and sleep from the real clock's functions; the calendar's start depends on
 * real_time_.
 */
#include "host/headless/headless_host.h"

#include "host/run/real_clock.h"

uint64_t HeadlessHost::monotonic_us() { return host_monotonic_us(); }
void HeadlessHost::sleep_us(uint64_t microseconds) { host_sleep_us(microseconds); }

uint32_t HeadlessHost::calendar_start() { return calendar_start_seconds(real_time_); }
