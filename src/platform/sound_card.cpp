/*
 * Turns a card configuration into a SoundBlaster wired to one machine's parts.
 */
#include "platform/sound_card.h"

std::unique_ptr<SoundBlaster> make_sound_card(Machine& machine, const CardConfig& config, AudioInput* line_in)
{
    // Nothing is constructed and line_in goes unused, so callers must check for null.
    if (config.model == CardModel::none) return nullptr;
    return std::make_unique<SoundBlaster>(machine.ports, machine.clock, machine.events, machine.dma, machine.pic,
                                          config, line_in);
}
