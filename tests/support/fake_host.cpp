/*
 * Resets the system's shared state once BoardFixture has made its machine current.
 */
#include "support/fake_host.h"

#include "capture/SBDRV.h"
#include "state/state.h"

MachineFixture::MachineFixture(MachineConfig config) : BoardFixture(config)
{
    reset_state();
    sb_reset_state();
}
