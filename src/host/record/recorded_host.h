// A host with the recorder beside it: every refresh and mode change reaches
// the recorder too. A headless run whose file cannot be written any more
// ends as Escape does (the file is closed when the program leaves graphics).
#pragma once
#include "host/record/video_recorder.h"
#include "platform/host.h"

class RecordedHost : public Host {
public:
    RecordedHost(Host& host, VideoRecorder& recorder);

    bool real_time() const override { return host_.real_time(); }
    uint64_t monotonic_us() override { return host_.monotonic_us(); }
    void sleep_us(uint64_t microseconds) override { host_.sleep_us(microseconds); }
    uint32_t calendar_start() override { return host_.calendar_start(); }
    HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override;
    void present(const Screen& screen) override { host_.present(screen); }
    HostStatus pump(Keyboard& keyboard) override;
    bool keyboard_can_answer() override { return host_.keyboard_can_answer(); }
    void refresh(uint64_t time_us, const Screen& screen) override;
    void loop_started(Keyboard& keyboard) override;
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        host_.pass_ended(pass, screen, keyboard);
    }

private:
    Host& host_;
    VideoRecorder& recorder_;
    bool loop_running_ = false;
    bool escape_sent_ = false;
};
