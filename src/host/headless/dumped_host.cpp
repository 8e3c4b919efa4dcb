/*
 * Sits in front of an inner host: pictures go to the outlet at pass ends and on leaving mode 0x13,
 * before the call is passed on.
 */
#include "host/headless/dumped_host.h"


DumpedHost::DumpedHost(Host& inner, unsigned every, PictureOutlet outlet)
    : WrappedHost(inner), every_(every ? every : 1), outlet_(std::move(outlet))
{}

HostStatus DumpedHost::video_mode_changed(uint8_t mode, const Screen& previous)
{
    // Leaving graphics after the loop: the last pass's picture goes too.
    if (loop_running_ && mode != 0x13 && previous.mode == 0x13) {
        // current_pass_ is already one past the last ended pass, so this picture has a number of
        // its own.
        dump(current_pass_, previous);
        loop_running_ = false;
    }
    return inner().video_mode_changed(mode, previous);
}

void DumpedHost::loop_started(Keyboard& keyboard)
{
    loop_running_ = true;
    current_pass_ = 0;
    inner().loop_started(keyboard);
}

void DumpedHost::pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard)
{
    if (pass % every_ == 0) dump(pass, screen);
    current_pass_ = pass + 1;
    inner().pass_ended(pass, screen, keyboard);
}

void DumpedHost::dump(uint32_t pass, const Screen& screen)
{
    // The -1 that last_dumped_ starts with equals no pass in 64 bits, so pass 0 is dumped too.
    if (!outlet_ || failed_ || (int64_t)pass == last_dumped_) return;
    last_dumped_ = pass;
    if (!outlet_(pass, screen)) failed_ = true;
}
