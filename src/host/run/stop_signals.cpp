#include "host/run/stop_signals.h"

#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "platform/keyboard.h"

namespace {

volatile sig_atomic_t last_signal = 0;
volatile sig_atomic_t signal_count = 0;
volatile sig_atomic_t guards_held = 0;

void arm_guard()
{
    itimerval once{};
    once.it_value.tv_sec = 1;
    setitimer(ITIMER_REAL, &once, nullptr);
}

void note(int sig)
{
    last_signal = sig;
    signal_count = signal_count + 1;
    if (guards_held > 0) arm_guard();
}

// The guarded call has not come back: nothing more can be finished.
void give_up(int)
{
    if (guards_held <= 0 || signal_count == 0) return;
    static const char line[] = "zelm: the display does not answer; ending at once\n";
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
int StopSignals::exit_code(int code) { return last_signal ? 128 + last_signal : code; }

StopSignals::Guard::Guard()
{
    guards_held = guards_held + 1;
    if (signal_count > 0) arm_guard();
}

StopSignals::Guard::~Guard()
{
    guards_held = guards_held - 1;
    if (guards_held == 0) {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
    }
}

HostStatus SignalledHost::pump(Keyboard& keyboard)
{
    HostStatus status = host_.pump(keyboard);
    int signals = StopSignals::count();
    if (!status.go_on() || signals == 0) return status;
    if (signals > 1) return host_ends_run(StopSignals::exit_code(0));
    if (!keyboard.has_key()) keyboard.push(key_escape);
    return host_ok;
}
