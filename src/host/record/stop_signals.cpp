/*
 * The handler only notes the signal in two sig_atomic_t variables, and the program polls them when
 * it is ready to stop.
 */
#include "host/record/stop_signals.h"

#include <csignal>

namespace {

volatile sig_atomic_t last_signal = 0;
volatile sig_atomic_t signal_count = 0;

void note(int sig)
{
    // Stored before the count, so whoever sees the new count finds its signal.
    last_signal = sig;
    signal_count = signal_count + 1;
}

}  // namespace

void StopSignals::install()
{
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignals::last() { return last_signal; }
int StopSignals::count() { return signal_count; }
