// Ctrl+C, kill, a closed terminal and Ctrl+\ end a run as Escape does, so
// that the closing lines are said and a recording is finished; a second one
// ends it at once. The process then exits 128 + the signal's number. A file
// size limit is no signal to die of: the write fails and says so.
#pragma once
#include "host/run/wrapped_host.h"

class StopSignals {
public:
    // Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored already:
    // nohup keeps its meaning) and ignores SIGXFSZ.
    static void install();
    // The last signal caught (0: none), and how many have come.
    static int last();
    static int count();
    // 128 + the last signal, or `code` when none came.
    static int exit_code(int code);

    // The run is ending by itself now (finishing a file may take a while):
    // no more need for the last resort below.
    static void ending();
    // The last resort: a run that does not come round to its pump within a
    // second of a signal (it waits for a pipe nobody writes, or for a display
    // that forgot our window) is ended there, with a line. Each pump after a
    // signal gives it another second.
    static void answered();
};

// Puts the signals into the run: the host's pump turns the first into
// Escape (again whenever no key waits, as a closed window does) and a second
// into the end of the run.
class SignalledHost : public WrappedHost {
public:
    explicit SignalledHost(Host& inner) : WrappedHost(inner) {}
    HostStatus pump(Keyboard& keyboard) override;
    bool keyboard_can_answer() override { return StopSignals::count() > 0 || inner().keyboard_can_answer(); }
};
