// The sound card on a machine's ISA bus, and the --card option that chooses it.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio_input.h"
#include "platform/machine.h"
#include "platform/sound_blaster.h"

struct CardOptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "MODEL[,base=0x220][,irq=5][,dma=1][,hdma=5]", MODEL one of sb16, sbpro,
// sb2, none; numbers decimal or 0x hexadecimal. Throws CardOptionError.
CardConfig parse_card_option(const std::string& text);

// The settings of `config` that the system's driver never tries when it looks
// for the card, as one line for the user ("" when it can find the card).
std::string unprobed_card_settings(const CardConfig& config);

// The card on the machine's bus, built from the board's parts: nullptr with
// model none. Whoever makes it keeps it (and `line_in`) while the machine runs.
std::unique_ptr<SoundBlaster> make_sound_card(Machine& machine, const CardConfig& config, AudioInput* line_in);
