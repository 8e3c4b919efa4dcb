// The --card option: its text, and what it tells the user about the card chosen.
#pragma once
#include <stdexcept>
#include <string>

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
