// Ctrl+C and SIGTERM while recording: noted, so that the run can close its
// file properly instead of dying with it half written.
#pragma once

class StopSignals {
public:
    static void install();
    // The last signal caught (0: none), and how many have come.
    static int last();
    static int count();
};
