/*
 * The handlers only note a signal in flags, and the run acts on them from its own pump, where
 * pushing a key or returning a status is possible. A one-second timer backs this up: the first
 * signal starts it, a pump that would go on restarts it, and SIGALRM ends the process if it runs
 * out.
 */
#include "host/run/stop_signals.h"

#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "platform/keyboard.h"

namespace {

volatile sig_atomic_t last_signal = 0;
volatile sig_atomic_t signal_count = 0;
volatile sig_atomic_t ended_by_itself = 0;

void give_a_second()
{
    itimerval once{};
    once.it_value.tv_sec = 1;
    setitimer(ITIMER_REAL, &once, nullptr);
}

void note(int sig)
{
    last_signal = sig;
    signal_count = signal_count + 1;
    // Further signals do not restart the timer, so repeating them cannot put off the end.
    if (!ended_by_itself && signal_count == 1) give_a_second();
}

// Nothing came round to end the run: nothing more can be finished.
void give_up(int)
{
    if (ended_by_itself || signal_count == 0) return;
    static const char line[] = "zelm: ending at once: the run did not answer the signal\n";
    // A signal handler may call write and _exit, but not printf or exit, which could find stdio's
    // state half changed.
    ssize_t ignored = write(2, line, sizeof line - 1);
    (void)ignored;
    _exit(128 + last_signal);
}

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void StopSignals::install()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) catch_signal(sig, note);
    catch_signal(SIGALRM, give_up);
    std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignals::last() { return last_signal; }
int StopSignals::count() { return signal_count; }
// SIGINT is 2, so Ctrl+C gives 130.
int StopSignals::exit_code(int code) { return last_signal ? 128 + last_signal : code; }

void StopSignals::ending()
{
    ended_by_itself = 1;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

void StopSignals::answered()
{
    if (signal_count > 0 && !ended_by_itself) give_a_second();
}

HostStatus SignalledHost::pump(Keyboard& keyboard)
{
    HostStatus status = inner().pump(keyboard);
    int signals = StopSignals::count();
    if (!status.go_on() || signals == 0) return status;
    StopSignals::answered();
    if (signals > 1) return host_ends_run(StopSignals::exit_code(0));
    // Escape goes only into an empty buffer: repeated pumps do not pile it up, yet a run that used
    // one up and went on gets another.
    if (!keyboard.has_key()) keyboard.push(key_escape);
    return host_ok;
}
