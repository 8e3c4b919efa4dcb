// The real computer's clocks: the monotonic clock a window's machine time
// follows (and a headless run's with a live input), and the wall clock its
// calendar starts from.
#pragma once
#include <cstdint>

uint64_t host_monotonic_us();
void host_sleep_us(uint64_t microseconds);

// Calendar seconds at machine time 0: the wall clock's when machine time
// follows the host's clock, else a fixed moment, so virtual runs repeat.
inline constexpr uint32_t virtual_calendar_start = 915148800;  // 1999-01-01 00:00:00 UTC
uint32_t calendar_start_seconds(bool real_time);
