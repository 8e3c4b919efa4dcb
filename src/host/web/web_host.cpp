#include "host/web/web_host.h"

#include <emscripten.h>

#include "host/headless_host.h"
#include "platform/clock.h"

EM_JS(void, page_video_mode, (int mode), { Module.zelmPage.videoMode(mode); });
EM_JS(void, page_pass_ended, (unsigned pass), { Module.zelmPage.passEnded(pass); });
EM_JS(void, page_picture_shown, (unsigned pass, const uint8_t* pixels, const uint8_t* dac),
      { Module.zelmPage.pictureShown(pass, pixels, dac); });

namespace {

// Longer than this without a turn and the page stops answering.
constexpr double longest_run_ms = 50;

}  // namespace

WebHost::WebHost(KeyScript& script, const WebHostSettings& settings)
    : script_(script), settings_(settings), last_yield_ms_(emscripten_get_now()), started_ms_(last_yield_ms_)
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

HostStatus WebHost::video_mode_changed(uint8_t mode, const Screen& previous)
{
    // Leaving graphics after the loop: the last pass's picture goes over too.
    if (loop_running_ && mode != 0x13 && previous.mode == 0x13) {
        hand_over(current_pass_, previous);
        loop_running_ = false;
    }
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
    script_.feed(keyboard);  // scripted keys that waited for room
    if (!settings_.headless) keys_.pump(keyboard);
    return host_ok;
}

void WebHost::loop_started(Keyboard& keyboard)
{
    loop_running_ = true;
    current_pass_ = 0;
    script_.pass_begins(0, keyboard);
}

void WebHost::pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard)
{
    hand_over(pass, screen);
    page_pass_ended(pass);
    current_pass_ = pass + 1;
    script_.pass_begins(pass + 1, keyboard);
    yield_if_due();
}

void WebHost::hand_over(uint32_t pass, const Screen& screen)
{
    if (!settings_.headless || (int64_t)pass == last_handed_) return;
    last_handed_ = pass;
    page_picture_shown(pass, screen.pixels, screen.dac);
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
