/*
 * Reads the host's steady and wall clocks and puts the calling thread to sleep; the steady clock
 * never steps back, so differences between its microsecond readings are elapsed time.
 */
#include "host/run/real_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

uint64_t host_monotonic_us()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void host_sleep_us(uint64_t microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

uint32_t calendar_start_seconds(bool real_time)
{
    return real_time ? (uint32_t)std::time(nullptr) : virtual_calendar_start;
}
