// A machine made current for a test of the system, with the system's shared
// state back at its start values.
#pragma once
#include "support/board.h"

class MachineFixture : public BoardFixture {
public:
    explicit MachineFixture(MachineConfig config = MachineConfig{});
};
