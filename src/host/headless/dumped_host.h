// A host whose pictures are dumped: the shown picture after every K-th pass,
// and the last pass's when the program leaves graphics, go to an outlet (PNG
// files, the page's tests), each pass at most once.
#pragma once
#include <cstdint>
#include <functional>

#include "host/run/wrapped_host.h"

// Takes one picture; false when it could not, and no more are sent then.
using PictureOutlet = std::function<bool(uint32_t pass, const Screen& screen)>;

class DumpedHost : public WrappedHost {
public:
    DumpedHost(Host& inner, unsigned every, PictureOutlet outlet);

    // Set when a dump failed; the run then ends with exit code 2.
    bool failed() const { return failed_; }

    HostStatus video_mode_changed(uint8_t mode, const Screen& previous) override;
    void loop_started(Keyboard& keyboard) override;
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override;

private:
    void dump(uint32_t pass, const Screen& screen);

    unsigned every_;
    PictureOutlet outlet_;
    bool loop_running_ = false;
    uint32_t current_pass_ = 0;
    int64_t last_dumped_ = -1;
    bool failed_ = false;
};
