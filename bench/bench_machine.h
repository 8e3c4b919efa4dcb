// A machine for benchmarks, made current for the benchmark's lifetime, with
// the shared state at its start values and the shared buffers allocated. The
// tests' host is header-only, so it serves here without their support library.
#pragma once
#include "state/state.h"
#include "platform/machine.h"
#include "support/board.h"

class BenchMachine {
public:
    BenchMachine() : machine_(host_, MachineConfig{}), current_(machine_)
    {
        reset_state();
        alloc_buffers();
    }
    ~BenchMachine() { free_buffers(); }
    BenchMachine(const BenchMachine&) = delete;
    BenchMachine& operator=(const BenchMachine&) = delete;

private:
    FakeHost host_;
    Machine machine_;
    CurrentMachine current_;
};
