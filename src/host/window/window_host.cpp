#include "host/window/window_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/window/gpu_probe.h"
#include "host/run/real_clock.h"
#include "host/window/stderr_hold.h"
#include "host/window/window_manager.h"
#include "platform/keyboard.h"

namespace {

bool sdl_video_started = false;

// Without a display the picture has nowhere to go: a clear end, not a blind
// run. What the libraries said while trying may tell why, so it follows.
// Returns false, for the caller to return.
bool window_failed(const char* why, StderrHold& hold)
{
    std::string said = hold.release();
    std::fprintf(stderr, "zelm: cannot open a window: %s (--headless runs without one)\n", why);
    if (!said.empty()) std::fprintf(stderr, "zelm: the libraries said:\n%s", said.c_str());
    return false;
}

bool start_sdl_video(StderrHold& hold)
{
    if (sdl_video_started) return true;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Signals are the run's (they end it cleanly), not a quit event of SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return window_failed(SDL_GetError(), hold);
    sdl_video_started = true;
    // SDL falls back to drawing nowhere when no display answers.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !std::getenv("SDL_VIDEODRIVER"))
        return window_failed("no display answers (DISPLAY or WAYLAND_DISPLAY)", hold);
    return true;
}

}  // namespace

PresentPath wanted_present_path(SDL_Window* window, bool* by_hand)
{
    const char* choice = std::getenv("ZELM_PRESENT");
    std::string name = choice ? choice : "";
    *by_hand = true;
    if (name == "surface") return PresentPath::surface;
    if (name == "renderer") return PresentPath::renderer;
    if (name == "x11") return PresentPath::x11;
    *by_hand = false;
    // Without a GPU the X server's scaling of the changed rectangles costs
    // the least or the same at every size, counted in our process and the
    // server together (bench/present_replay.sh, Xvfb: 960x720 4.1-4.7 %
    // against 4.5-5.8 % by our scaler, full screen 5.9-6.2 against 6.8-7.8,
    // 640x480 the same); where there is no X11 shared memory the window
    // surface takes over.
    return window_has_gpu(window) ? PresentPath::renderer : PresentPath::x11;
}

WindowHost::WindowHost(const WindowSettings& settings) : settings_(settings) {}

WindowHost::~WindowHost()
{
    close_window();
    terminal_.restore();
    if (sdl_video_started && !X11WindowWatch::connection_lost()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        sdl_video_started = false;
    }
}

uint64_t WindowHost::monotonic_us() { return host_monotonic_us(); }
void WindowHost::sleep_us(uint64_t microseconds) { host_sleep_us(microseconds); }
uint32_t WindowHost::calendar_start() { return calendar_start_seconds(true); }

bool WindowHost::keyboard_can_answer() { return (window_ != nullptr && !closed_by_user_) || terminal_.available(); }

HostStatus WindowHost::video_mode_changed(uint8_t mode, const Screen&)
{
    if (mode != 0x13) {
        close_window();
        return host_ok;
    }
    return open_window() ? host_ok : host_ends_run(2);
}

bool WindowHost::open_window()
{
    if (window_ || closed_by_user_) return true;
    // SDL and what it loads speak of the environment (XDG_RUNTIME_DIR, drivers) even when all goes well.
    StderrHold hold;
    if (!start_sdl_video(hold)) return false;
    X11WindowWatch::listen();
    int w = (int)(320 * settings_.scale), h = (int)(240 * settings_.scale);
    // Full screen comes after: where no window manager acts, the window makes it itself.
    // Hidden and nameless until its presenter is made: SDL's renderer may make
    // the X window anew, and no other client may find it or act on it meanwhile.
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) return window_failed(SDL_GetError(), hold);
    SDL_SetWindowMinimumSize(window_, 320, 240);
    // Before the GPU probe and the presenter: SDL's renderer may make the X
    // window anew, and a presenter's error handler must sit on ours.
    watch_ = X11WindowWatch::create(window_);
    bool by_hand = false;
    PresentPath path = wanted_present_path(window_, &by_hand);
    if (watch_) watch_->moving();
    presenter_ = make_presenter(path, window_);
    if (watch_) watch_->follow(window_);
    hold.release();
    if (watch_ && watch_->lost()) return true;  // destroyed from outside already: pump ends the run
    if (!presenter_) {
        // Where there is no X11 or no shared memory, the surface is the usual path.
        if (by_hand || path != PresentPath::x11)
            std::fprintf(stderr, "zelm: cannot present through %s; presenting through the window surface\n",
                         path_name(path));
        presenter_ = make_surface_presenter(window_);
    }
    SDL_SetWindowTitle(window_, window_title);
    SDL_ShowWindow(window_);
    layout();
    follow_display();
    // Once the server has shown the window: a size asked before that is lost.
    fullscreen_due_ = settings_.fullscreen;
    return true;
}

void WindowHost::follow_display()
{
    SDL_DisplayMode mode{};
    int index = SDL_GetWindowDisplayIndex(window_);
    int display_hz = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
    double hz = present_rate_hz(settings_.present_rate_hz, display_hz);
    if (hz != pacer_.rate_hz()) pacer_.set_rate(hz);
}

void WindowHost::print_stats(std::FILE* out) const
{
    double seconds = (double)pacer_.span_us() / 1e6;
    std::fprintf(out, "stats: window pictures %llu, a second %.2f, at most %.2f\n",
                 (unsigned long long)pacer_.presented(), seconds > 0 ? (double)(pacer_.presented() - 1) / seconds : 0.0,
                 pacer_.rate_hz());
}

void WindowHost::close_window()
{
    watch_.reset();
    if (X11WindowWatch::connection_lost()) {
        // Tearing down through a dead connection would wait for its answer for ever.
        if (presenter_) presenter_->connection_lost();
        presenter_.reset();
        window_ = nullptr;
        return;
    }
    presenter_.reset();
    if (window_) {
        X11WindowWatch::before_destroy();
        SDL_DestroyWindow(window_);
        X11WindowWatch::after_destroy();
    }
    window_ = nullptr;
}

void WindowHost::fall_back(const char* why)
{
    std::fprintf(stderr, "zelm: presenting through %s failed (%s); presenting through the window surface\n",
                 path_name(presenter_->path()), why);
    presenter_ = make_surface_presenter(window_);
}

void WindowHost::layout()
{
    if (!window_ || (watch_ && watch_->lost())) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    SDL_Rect picture = picture_rect(w, h);
    if (!presenter_->layout(w, h, picture)) {
        fall_back(presenter_->failure().c_str());
        presenter_->layout(w, h, picture);
    }
}

void WindowHost::present(const Screen& screen)
{
    // A window destroyed from outside fails every request: no fault of a path.
    if (!window_ || closed_by_user_ || (watch_ && watch_->lost())) return;
    if (!pacer_.due(host_monotonic_us())) return;
    if (presenter_->present(screen)) return;
    fall_back(presenter_->failure().c_str());
    layout();
    presenter_->present(screen);
}

void WindowHost::toggle_fullscreen()
{
    if (!window_) return;
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!full && window_manager_missing(window_)) {
        fill_screen(!filling_screen_);
        return;
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    layout();
}

void WindowHost::fill_screen(bool fill)
{
    if (fill) {
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
    } else {
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    }
    filling_screen_ = fill;
    layout();
}

void WindowHost::handle_key(const SDL_KeyboardEvent& key, Keyboard& keyboard)
{
    SDL_Keycode k = key.keysym.sym;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER)) {
        if (!key.repeat) toggle_fullscreen();
        return;
    }
    if ((key.keysym.mod & KMOD_CTRL) && (k == SDLK_UP || k == SDLK_DOWN)) {
        if (level_keys_) level_keys_(k == SDLK_UP ? 1 : -1);
        return;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        FunctionShift shift = alt                             ? FunctionShift::alt
                              : (key.keysym.mod & KMOD_CTRL)  ? FunctionShift::ctrl
                              : (key.keysym.mod & KMOD_SHIFT) ? FunctionShift::shift
                                                              : FunctionShift::plain;
        keyboard.push_extended(function_key_scan(k - SDLK_F1 + 1, shift));
        return;
    }
    switch (k) {
    case SDLK_ESCAPE: keyboard.push(key_escape); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: keyboard.push(key_enter); return;
    case SDLK_BACKSPACE: keyboard.push(key_backspace); return;
    case SDLK_TAB: keyboard.push(key_tab); return;
    default: break;
    }
    // Printable characters arrive as text input, with their case.
}

bool WindowHost::sdl_events_due()
{
    // SDL's pump asks the X server several times even when nothing came
    // (each a system call, on every picture); so it runs when something is
    // waiting, and now and then for what SDL does on its own (a signal's
    // quit, focus it settles later).
    if (!watch_ || watch_->lost() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || watch_->events_waiting() ||
        ++quiet_pumps_ >= pumps_between_full) {
        quiet_pumps_ = 0;
        return true;
    }
    return false;
}

HostStatus WindowHost::pump(Keyboard& keyboard)
{
    if (!window_) {
        terminal_.pump(keyboard);
        if (closed_by_user_ && !keyboard.has_key()) keyboard.push(key_escape);
        if (!sdl_video_started) return host_ok;
    }
    SDL_Event e;
    bool due = sdl_events_due();
    while (due && SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: closed_by_user_ = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_by_user_ = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) layout();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED && presenter_) presenter_->redraw_all();
            if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED && window_) follow_display();
            break;
        case SDL_KEYDOWN: handle_key(e.key, keyboard); break;
        case SDL_SYSWMEVENT:
            if (watch_) watch_->see(e);
            break;
        case SDL_TEXTINPUT: {
            const unsigned char* t = (const unsigned char*)e.text.text;
            if (t[0] >= 32 && t[0] < 127 && t[1] == 0 && !(SDL_GetModState() & KMOD_ALT)) keyboard.push(t[0], 0);
            break;
        }
        default: break;
        }
    }
    // A window destroyed from outside ends the run as closing it does; a
    // display whose server went away ends it too, and says so.
    if (watch_) watch_->check();
    if (watch_ && watch_->lost()) {
        closed_by_user_ = true;
        if (X11WindowWatch::connection_lost() && !X11WindowWatch::display_answers()) {
            const char* name = SDL_getenv("DISPLAY");
            std::fprintf(stderr, "zelm: lost the display %s: its X server went away\n", name ? name : "");
            display_lost_ = true;
        }
    }
    if (fullscreen_due_ && window_ && !closed_by_user_) {
        fullscreen_due_ = false;
        toggle_fullscreen();
    }
    if (closed_by_user_) {
        // Closing the window acts as Escape, for as long as the program runs.
        if (window_) close_window();
        if (!keyboard.has_key()) keyboard.push(key_escape);
    }
    return host_ok;
}
