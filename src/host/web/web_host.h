// The page as the emulated PC's host: the browser's clock (or the virtual
// one in the page's headless mode), the canvas and the page's keys. The system runs as written:
// every wait sleeps through Asyncify, which gives the browser its turn.
#pragma once
#include <cstdint>

#include "host/web/canvas_presenter.h"
#include "host/web/page_keys.h"
#include "platform/host.h"

struct WebHostSettings {
    bool headless = false;
    bool real_time = true;  // headless with a live input follows the browser's clock too
};

class WebHost : public Host {
public:
    explicit WebHost(const WebHostSettings& settings);

    PageKeys& keys() { return keys_; }
    // The browser's main thread time the run has taken: all but its sleeps.
    double busy_seconds() const;

    bool real_time() const override { return settings_.real_time; }
    uint64_t monotonic_us() override;
    void sleep_us(uint64_t microseconds) override;
    uint32_t calendar_start() override;
    HostStatus video_mode_changed(uint8_t mode, const Screen& previous) override;
    void present(const Screen& screen) override;
    HostStatus pump(Keyboard& keyboard) override;
    bool keyboard_can_answer() override { return !settings_.headless; }
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override;

private:
    void yield_if_due();

    WebHostSettings settings_;
    CanvasPresenter canvas_;
    PageKeys keys_;
    double last_yield_ms_ = 0;
    double started_ms_ = 0;
    double slept_ms_ = 0;
};

// The page's tests take each shown picture (the page's headless mode).
bool hand_picture_to_page(uint32_t pass, const Screen& screen);
