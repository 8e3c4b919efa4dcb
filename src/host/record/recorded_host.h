// A host with the recorders beside it (a file, a stream, or both): every
// refresh, mode change and the frame loop's start reach them too. A headless
// run whose file cannot be written any more ends as Escape does (the file is
// closed when the program leaves graphics).
#pragma once
#include <vector>

#include "host/record/video_recorder.h"
#include "host/run/wrapped_host.h"

class RecordedHost : public WrappedHost {
public:
    RecordedHost(Host& inner, std::vector<VideoRecorder*> recorders);

    HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override;
    HostStatus pump(Keyboard& keyboard) override;
    void refresh(uint64_t time_us, const Screen& screen) override;
    void loop_started(Keyboard& keyboard) override;

private:
    bool any_failed() const;
    std::vector<VideoRecorder*> recorders_;
    bool loop_running_ = false;
    bool escape_sent_ = false;
};
