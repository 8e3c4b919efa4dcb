// What both hosts do at the frame loop's pass boundaries: the key script and
// the PNG dumps of the shown picture.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/keys/key_script.h"
#include "platform/host.h"

class PassRecorder {
public:
    PassRecorder(KeyScript& script, std::string dump_dir, unsigned dump_every);
    void loop_started(Keyboard& keyboard);
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard);
    // Scripted keys still waiting for room go in as the buffer empties.
    void pump(Keyboard& keyboard) { script_.feed(keyboard); }
    bool holding_keys() const { return script_.holding(); }
    // Leaving graphics after the loop: the last pass's picture is dumped.
    void video_mode_changed(uint8_t mode, const Screen& previous);
    // Set when a dump could not be written; the run then ends with exit code 2.
    bool failed() const { return failed_; }
    // Escape goes in, behind the pass's scripted keys, as the first pass
    // begins after `done` says so.
    void end_when(std::function<bool()> done) { end_when_ = std::move(done); }

private:
    void dump(uint32_t pass, const Screen& screen);
    KeyScript& script_;
    std::string dump_dir_;
    unsigned dump_every_;
    bool loop_running_ = false;
    uint32_t current_pass_ = 0;
    int64_t last_dumped_ = -1;
    bool failed_ = false;
    std::function<bool()> end_when_;
    bool ended_ = false;
};
