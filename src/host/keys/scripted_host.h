// A host whose keys are scripted: the --keys script (and the --frames Escape)
// goes into the keyboard buffer as each pass begins, keys that found the
// buffer full as it empties; and Escape, once a condition says the run is done.
#pragma once
#include <functional>

#include "host/keys/key_script.h"
#include "host/run/wrapped_host.h"

class ScriptedHost : public WrappedHost {
public:
    ScriptedHost(Host& inner, KeyScript& script) : WrappedHost(inner), script_(script) {}

    // Escape goes in, behind the pass's scripted keys, as the first pass
    // begins after `done` says so.
    void end_when(std::function<bool()> done) { end_when_ = std::move(done); }

    HostStatus pump(Keyboard& keyboard) override;
    // Held scripted keys can still come, whatever the host inside says.
    bool keyboard_can_answer() override { return inner().keyboard_can_answer() || script_.holding(); }
    void loop_started(Keyboard& keyboard) override;
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override;

private:
    KeyScript& script_;
    std::function<bool()> end_when_;
    bool ended_ = false;
};
