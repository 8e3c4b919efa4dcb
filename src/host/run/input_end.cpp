/*
 * Meant to be polled: the first call that finds the source finished notes the clock and block
 * count, and later calls measure from there.
 */
#include "host/run/input_end.h"

#include "host/audio/audio_source.h"
#include "platform/machine.h"
#include "platform/sound_blaster.h"

InputEnd::InputEnd(const AudioSource& source, Machine& machine, const SoundBlaster* card)
    : source_(source), machine_(machine), card_(card)
{}

bool InputEnd::heard()
{
    uint64_t blocks = card_ ? card_->interrupts_raised() : 0;
    uint64_t now = machine_.clock.now_us();
    if (!ended_) {
        if (!source_.finished()) return false;
        ended_ = true;
        end_us_ = now;
        end_blocks_ = blocks;
    }
    // Without a card both counts stay 0 and only the time limit can be met.
    return blocks >= end_blocks_ + blocks_after || now >= end_us_ + longest_wait_us;
}
