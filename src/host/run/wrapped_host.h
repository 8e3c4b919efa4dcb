// A host around another one: every call goes through to the host inside, and
// a wrapper adds its own job to the calls it needs (the key script, the
// dumps, the video recorder, a tool's watch). The one way to wrap a host.
#pragma once
#include "platform/host.h"

class WrappedHost : public Host {
public:
    explicit WrappedHost(Host& inner) : inner_(inner) {}

    bool real_time() const override { return inner_.real_time(); }
    uint64_t monotonic_us() override { return inner_.monotonic_us(); }
    void sleep_us(uint64_t microseconds) override { inner_.sleep_us(microseconds); }
    uint32_t calendar_start() override { return inner_.calendar_start(); }
    HostStatus video_mode_changed(uint8_t mode, const Screen& screen) override
    {
        return inner_.video_mode_changed(mode, screen);
    }
    void present(const Screen& screen) override { inner_.present(screen); }
    HostStatus pump(Keyboard& keyboard) override { return inner_.pump(keyboard); }
    bool keyboard_can_answer() override { return inner_.keyboard_can_answer(); }
    void refresh(uint64_t time_us, const Screen& screen) override { inner_.refresh(time_us, screen); }
    void loop_started(Keyboard& keyboard) override { inner_.loop_started(keyboard); }
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        inner_.pass_ended(pass, screen, keyboard);
    }

protected:
    Host& inner() const { return inner_; }

private:
    Host& inner_;
};
