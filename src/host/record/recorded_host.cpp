#include "host/record/recorded_host.h"

#include "platform/keyboard.h"

RecordedHost::RecordedHost(Host& inner, VideoRecorder& recorder) : WrappedHost(inner), recorder_(recorder) {}

HostStatus RecordedHost::video_mode_changed(uint8_t mode, const Screen& screen)
{
    HostStatus status = inner().video_mode_changed(mode, screen);
    if (mode != 0x13) loop_running_ = false;
    recorder_.mode_changed(mode);
    return status;
}

void RecordedHost::refresh(uint64_t time_us, const Screen& screen)
{
    recorder_.refresh(time_us, screen);
    inner().refresh(time_us, screen);
}

void RecordedHost::loop_started(Keyboard& keyboard)
{
    loop_running_ = true;
    inner().loop_started(keyboard);
}

HostStatus RecordedHost::pump(Keyboard& keyboard)
{
    HostStatus status = inner().pump(keyboard);
    if (!status.go_on()) return status;
    // On a virtual clock nothing else would end the run.
    if (recorder_.failed() && !inner().real_time() && loop_running_ && !escape_sent_) {
        keyboard.push(key_escape);
        escape_sent_ = true;
    }
    return host_ok;
}
