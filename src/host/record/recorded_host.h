// A host with the recorder beside it: every refresh and mode change reaches
// the recorder too. A headless run whose file cannot be written any more
// ends as Escape does (the file is closed when the program leaves graphics).
#pragma once
#include "host/record/video_recorder.h"
#include "host/run/wrapped_host.h"

class RecordedHost : public WrappedHost {
public:
    RecordedHost(Host& inner, VideoRecorder& recorder);

    HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override;
    HostStatus pump(Keyboard& keyboard) override;
    void refresh(uint64_t time_us, const Screen& screen) override;
    void loop_started(Keyboard& keyboard) override;

private:
    VideoRecorder& recorder_;
    bool loop_running_ = false;
    bool escape_sent_ = false;
};
