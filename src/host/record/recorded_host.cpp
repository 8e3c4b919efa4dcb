/*
 * Passes each host call on to the wrapped host and tells every recorder of it, except that pump
 * only asks the recorders whether one has failed. On a clock that is not real time, a failure
 * during the frame loop is turned into one Escape key press.
 */
#include "host/record/recorded_host.h"

#include "platform/keyboard.h"

RecordedHost::RecordedHost(Host& inner, std::vector<VideoRecorder*> recorders)
    : WrappedHost(inner), recorders_(std::move(recorders))
{}

HostStatus RecordedHost::video_mode_changed(uint8_t mode, const Screen& screen)
{
    HostStatus status = inner().video_mode_changed(mode, screen);
    // Leaving mode 0x13 ends the loop as far as pump is concerned, so no Escape is pushed until
    // loop_started comes again.
    if (mode != 0x13) loop_running_ = false;
    for (VideoRecorder* r : recorders_) r->mode_changed(mode);
    return status;
}

void RecordedHost::refresh(uint64_t time_us, const Screen& screen)
{
    for (VideoRecorder* r : recorders_) r->refresh(time_us, screen);
    inner().refresh(time_us, screen);
}

void RecordedHost::loop_started(Keyboard& keyboard)
{
    loop_running_ = true;
    for (VideoRecorder* r : recorders_) r->loop_started();
    inner().loop_started(keyboard);
}

HostStatus RecordedHost::pump(Keyboard& keyboard)
{
    HostStatus status = inner().pump(keyboard);
    // An end asked for by the wrapped host goes first.
    if (!status.go_on()) return status;
    // On a virtual clock nothing else would end the run.
    if (any_failed() && !inner().real_time() && loop_running_ && !escape_sent_) {
        keyboard.push(key_escape);
        // Without this, every later pump would push another key.
        escape_sent_ = true;
    }
    return host_ok;
}

bool RecordedHost::any_failed() const
{
    for (VideoRecorder* r : recorders_)
        if (r->failed()) return true;
    return false;
}
