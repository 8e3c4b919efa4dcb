// What the emulated PC asks of the real computer: a clock, a place to show
// the picture, keys and window events. The SDL window, the headless recorder
// and the tests' fake are its implementations.
#pragma once
#include <cstdint>

class Keyboard;

// The picture as the display shows it.
struct Screen {
    const uint8_t* pixels;  // 64000 colour indices, row by row
    const uint8_t* dac;     // 256 x (red, green, blue), 6-bit
    uint8_t overscan;
    bool enabled;  // sequencer screen-off bit clear
    uint8_t mode;  // 0x13 graphics, 0x03 text
};

// A 6-bit DAC level as the display shows it, 0..255.
inline uint8_t shown_level(uint8_t six_bit) { return (uint8_t)(((six_bit & 0x3F) * 255 + 31) / 63); }

// What a host answers a call that can fail with: go on, or end the run with
// this exit code (the host has told the user why on standard error). Hosts
// never exit from inside a service; the machine ends the run for them.
struct HostStatus {
    int exit_code = -1;
    bool go_on() const { return exit_code < 0; }
};
inline constexpr HostStatus host_ok{};
inline HostStatus host_ends_run(int exit_code) { return HostStatus{exit_code}; }

// Thrown out of the service whose host call ended the run, through the
// system, to whoever started it (the host's entry point).
struct RunEnded {
    int exit_code;
};

class Host {
public:
    virtual ~Host() = default;
    // True: machine time follows monotonic_us(); false: it is virtual.
    virtual bool real_time() const = 0;
    virtual uint64_t monotonic_us() = 0;
    virtual void sleep_us(uint64_t microseconds) = 0;
    // Calendar seconds; a virtual clock starts them at a fixed moment.
    virtual uint32_t calendar_start() = 0;

    [[nodiscard]] virtual HostStatus video_mode_changed(uint8_t mode, const Screen& screen) = 0;
    // The picture as it is now, at the display's rate; a host shows only what changed.
    virtual void present(const Screen& screen) = 0;
    // Host events into the BIOS keyboard buffer.
    [[nodiscard]] virtual HostStatus pump(Keyboard& keyboard) = 0;
    // False when no key can ever arrive (a key wait then returns at once).
    virtual bool keyboard_can_answer() = 0;

    // Every display refresh in machine time (the start of each frame's scan-out,
    // every VgaDevice::frame_us), with the screen as it is then.
    virtual void refresh(uint64_t /*time_us*/, const Screen& /*screen*/) {}

    virtual void loop_started(Keyboard& /*keyboard*/) {}
    virtual void pass_ended(uint32_t /*pass*/, const Screen& /*screen*/, Keyboard& /*keyboard*/) {}
};
