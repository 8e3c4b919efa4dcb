#include "support/fake_host.h"

#include "capture/SBDRV.h"
#include "core/state.h"

MachineFixture::MachineFixture(MachineConfig config) : machine(host, config)
{
    Machine::set_current(&machine);
    reset_state();
    sb_reset_state();
}

MachineFixture::~MachineFixture() { Machine::set_current(nullptr); }
