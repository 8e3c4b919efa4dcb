#include "host/web/web_host.h"

#include <emscripten.h>

#include "host/run/real_clock.h"

EM_JS(void, page_video_mode, (int mode), { Module.zelmPage.videoMode(mode); });
EM_JS(void, page_pass_ended, (unsigned pass), { Module.zelmPage.passEnded(pass); });
EM_JS(void, page_picture_shown, (unsigned pass, const uint8_t* pixels, const uint8_t* dac),
      { Module.zelmPage.pictureShown(pass, pixels, dac); });

namespace {

// Longer than this without a turn and the page stops answering.
constexpr double longest_run_ms = 50;

}  // namespace

WebHost::WebHost(const WebHostSettings& settings)
    : settings_(settings), last_yield_ms_(emscripten_get_now()), started_ms_(last_yield_ms_)
{}

// The browser tells a page nothing of its processor time; between sleeps the module has the thread.
double WebHost::busy_seconds() const { return (emscripten_get_now() - started_ms_ - slept_ms_) / 1000.0; }

uint64_t WebHost::monotonic_us() { return (uint64_t)(emscripten_get_now() * 1000.0); }

void WebHost::sleep_us(uint64_t microseconds)
{
    // The browser's timers count whole milliseconds; a wait that ends early is taken up again.
    double before_ms = emscripten_get_now();
    emscripten_sleep((unsigned)(microseconds / 1000));
    last_yield_ms_ = emscripten_get_now();
    slept_ms_ += last_yield_ms_ - before_ms;
}

uint32_t WebHost::calendar_start() { return calendar_start_seconds(settings_.real_time); }

HostStatus WebHost::video_mode_changed(uint8_t mode, const Screen&)
{
    canvas_.invalidate();
    page_video_mode(mode);
    return host_ok;
}

void WebHost::present(const Screen& screen)
{
    if (!settings_.headless) canvas_.present(screen);
}

HostStatus WebHost::pump(Keyboard& keyboard)
{
    if (!settings_.headless) keys_.pump(keyboard);
    return host_ok;
}

void WebHost::pass_ended(uint32_t pass, const Screen&, Keyboard&)
{
    page_pass_ended(pass);
    yield_if_due();
}

bool hand_picture_to_page(uint32_t pass, const Screen& screen)
{
    page_picture_shown(pass, screen.pixels, screen.dac);
    return true;
}

// A pass that never waited (behind time, or on the virtual clock) still gives the browser a turn now and then.
void WebHost::yield_if_due()
{
    if (emscripten_get_now() - last_yield_ms_ < longest_run_ms) return;
    double before_ms = emscripten_get_now();
    emscripten_sleep(0);
    last_yield_ms_ = emscripten_get_now();
    slept_ms_ += last_yield_ms_ - before_ms;
}
