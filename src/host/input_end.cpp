/*
 * Delays the end of the input: the first heard() to find the source finished notes the clock and
 * the card's block count, and the wait is measured from those.
 */
#include "host/input_end.h"

#include "host/audio/audio_source.h"
#include "platform/machine.h"
#include "platform/sound_card.h"

InputEnd::InputEnd(const AudioSource& source, Machine& machine) : source_(source), machine_(machine) {}

bool InputEnd::heard()
{
    SoundCard* card = SoundCard::of(machine_);
    // Without a card or its DSP the count is 0, and the clock still ends the wait.
    uint64_t blocks = card && card->dsp() ? card->dsp()->interrupts_raised() : 0;
    uint64_t now = machine_.clock.now_us();
    if (!ended_) {
        if (!source_.finished()) return false;
        ended_ = true;
        end_us_ = now;
        end_blocks_ = blocks;
    }
    return blocks >= end_blocks_ + blocks_after || now >= end_us_ + longest_wait_us;
}
