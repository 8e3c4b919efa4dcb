// The sound card on a machine's ISA bus.
#pragma once
#include <memory>

#include "platform/audio_input.h"
#include "platform/machine.h"
#include "platform/sound_blaster.h"

// The card on the machine's bus, built from the board's parts: nullptr with
// model none. Whoever makes it keeps it (and `line_in`) while the machine runs.
std::unique_ptr<SoundBlaster> make_sound_card(Machine& machine, const CardConfig& config, AudioInput* line_in);
