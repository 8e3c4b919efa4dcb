// No window: a virtual clock (unless a live input holds it to real time), the
// key script, and PNG dumps of the shown picture.
#pragma once
#include <cstdint>
#include <string>

#include "host/key_script.h"
#include "platform/host.h"

class HeadlessHost : public Host {
public:
    HeadlessHost(const KeyScript& script, std::string dump_dir, unsigned dump_every, bool real_time);
    bool real_time() const override { return real_time_; }
    uint64_t monotonic_us() override;
    void sleep_us(uint64_t microseconds) override;
    uint32_t calendar_start() override;
    void video_mode_changed(uint8_t mode, const Screen& previous) override;
    void present(const Screen&) override {}
    void pump(Keyboard&) override {}
    bool keyboard_can_answer() override { return false; }
    void loop_started(Keyboard& keyboard) override;
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override;
    // Set when a dump could not be written; the run ends with exit code 2.
    bool failed() const { return failed_; }

private:
    void dump(uint32_t pass, const Screen& screen);
    const KeyScript& script_;
    std::string dump_dir_;
    unsigned dump_every_;
    bool real_time_;
    bool loop_running_ = false;
    uint32_t current_pass_ = 0;
    int64_t last_dumped_ = -1;
    bool failed_ = false;
};
