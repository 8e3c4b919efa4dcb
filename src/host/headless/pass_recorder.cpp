/*
 * Ties the key script and the picture dumps to the frame loop: loop_started begins pass 0, and
 * pass_ended dumps the pass just done before it hands the script the next one. Leaving mode 0x13
 * dumps the pass under way and clears loop_running_, so a further mode change dumps nothing.
 */
#include "host/headless/pass_recorder.h"

#include <cstdio>

#include "host/headless/png_writer.h"
#include "host/run/shown_text.h"
#include "platform/keyboard.h"

PassRecorder::PassRecorder(KeyScript& script, std::string dump_dir, unsigned dump_every)
    : script_(script), dump_dir_(std::move(dump_dir)), dump_every_(dump_every ? dump_every : 1)
{}

void PassRecorder::loop_started(Keyboard& keyboard)
{
    loop_running_ = true;
    current_pass_ = 0;
    script_.pass_begins(0, keyboard);
}

void PassRecorder::pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard)
{
    if (pass % dump_every_ == 0) dump(pass, screen);
    current_pass_ = pass + 1;
    script_.pass_begins(pass + 1, keyboard);
    // Asked after the script's keys are fed; ended_ keeps it to one Escape while end_when_ goes on
    // returning true.
    if (end_when_ && !ended_ && end_when_()) {
        keyboard.push(key_escape);
        ended_ = true;
    }
}

void PassRecorder::video_mode_changed(uint8_t mode, const Screen& previous)
{
    if (loop_running_ && mode != 0x13 && previous.mode == 0x13) {
        dump(current_pass_, previous);
        loop_running_ = false;
    }
}

void PassRecorder::dump(uint32_t pass, const Screen& screen)
{
    // last_dumped_ is 64 bits wide so that its first value, -1, matches no pass.
    if (dump_dir_.empty() || failed_ || (int64_t)pass == last_dumped_) return;
    last_dumped_ = pass;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", pass);
    std::string error;
    if (!write_indexed_png(dump_dir_ + name, screen, error)) {
        std::fprintf(stderr, "zelm: cannot write a dump: %s; no further dumps are written\n", shown(error).c_str());
        failed_ = true;
    }
}
