/*
 * Places scripted keys around the wrapped host's work: held keys go in before each pump, and a
 * pass's keys once the inner host has finished the pass before.
 */
#include "host/keys/scripted_host.h"

#include "platform/keyboard.h"

HostStatus ScriptedHost::pump(Keyboard& keyboard)
{
    script_.feed(keyboard);  // before the host's own keys, as they waited first
    return inner().pump(keyboard);
}

void ScriptedHost::loop_started(Keyboard& keyboard)
{
    inner().loop_started(keyboard);
    script_.pass_begins(0, keyboard);
}

void ScriptedHost::pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard)
{
    inner().pass_ended(pass, screen, keyboard);
    script_.pass_begins(pass + 1, keyboard);
    // Asked after pass_begins, so that Escape lands behind the new pass's keys.
    if (end_when_ && !ended_ && end_when_()) {
        keyboard.push(key_escape);
        ended_ = true;
    }
}
