/*
 * Shows the emulated screen in an SDL window and turns window and terminal input into key presses.
 * Mode 0x13 opens the window and another mode closes it; in between, present() hands frames to a
 * presenter, which is swapped for the window surface when it fails. pump() gathers keys and
 * notices the window closing or vanishing. From then on closed_by_user_ stays set: no window opens
 * again and pump() feeds Escape instead. SDL's video part starts with the first window and
 * outlives it.
 */
#include "host/window_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/headless_host.h"
#include "host/stderr_hold.h"
#include "platform/keyboard.h"

namespace {

// Process-wide, not per host: set once SDL's video subsystem is up, so later windows skip the
// start and pump() knows whether there is an SDL queue to poll.
bool sdl_video_started = false;

// Without a display the picture has nowhere to go: a clear end, not a blind
// run. What the libraries said while trying may tell why, so it follows.
[[noreturn]] void window_failed(const char* why, StderrHold& hold)
{
    // Released by hand and first: std::exit runs no destructors of locals, and our own line should
    // come before what the libraries said.
    std::string said = hold.release();
    std::fprintf(stderr, "zelm: cannot open a window: %s (--headless runs without one)\n", why);
    if (!said.empty()) std::fprintf(stderr, "zelm: the libraries said:\n%s", said.c_str());
    std::exit(2);
}

bool start_sdl_video(StderrHold& hold)
{
    if (sdl_video_started) return true;
    // Keeps SDL from putting the window surface on top of a 3D renderer; it has to be set before a
    // surface is asked for.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        window_failed(SDL_GetError(), hold);
        return false;
    }
    sdl_video_started = true;
    // SDL falls back to drawing nowhere when no display answers.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    // A driver named in SDL_VIDEODRIVER was asked for, so drawing nowhere is then accepted.
    if ((name == "offscreen" || name == "dummy") && !std::getenv("SDL_VIDEODRIVER"))
        window_failed("no display answers (DISPLAY or WAYLAND_DISPLAY)", hold);
    return true;
}

}  // namespace

// Needs SDL's video running, since it makes a real but hidden window to see which renderer SDL
// picks. With OpenGL the driver's own renderer string decides: one naming llvmpipe, or none at
// all, counts as software.
bool renderer_is_hardware()
{
    SDL_Window* probe = SDL_CreateWindow("zelm", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!probe) return false;
    bool hardware = false;
    if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        std::string name = info.name ? info.name : "";
        if (name.rfind("opengl", 0) == 0) {
            using GetString = const unsigned char* (*)(unsigned);
            // Asked while r lives, because the string comes from its GL context.
            auto get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
            const unsigned GL_RENDERER_ENUM = 0x1F01;
            const unsigned char* gl = get_string ? get_string(GL_RENDERER_ENUM) : nullptr;
            std::string renderer = gl ? (const char*)gl : "";
            hardware = !renderer.empty() && renderer.find("llvmpipe") == std::string::npos &&
                       renderer.find("softpipe") == std::string::npos &&
                       renderer.find("Software") == std::string::npos;
        } else if (name != "software") {
            hardware = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
        }
        SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(probe);
    return hardware;
}

// An unknown ZELM_PRESENT value counts as unset: the probe then chooses and by_hand is false,
// which lets open_window() stay silent when the x11 path is not to be had.
PresentPath wanted_present_path(bool* by_hand)
{
    const char* choice = std::getenv("ZELM_PRESENT");
    std::string name = choice ? choice : "";
    *by_hand = true;
    if (name == "surface") return PresentPath::surface;
    if (name == "renderer") return PresentPath::renderer;
    if (name == "x11") return PresentPath::x11;
    *by_hand = false;
    return renderer_is_hardware() ? PresentPath::renderer : PresentPath::x11;
}

WindowHost::WindowHost(PassRecorder& recorder, const WindowSettings& settings)
    : recorder_(recorder), settings_(settings)
{
}

// The window goes before the SDL subsystem it depends on. With a dead connection SDL is left
// running, as its shutdown would talk to the server.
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
uint32_t WindowHost::calendar_start() { return (uint32_t)std::time(nullptr); }

bool WindowHost::keyboard_can_answer()
{
    return (window_ != nullptr && !closed_by_user_) || terminal_.available() || recorder_.holding_keys();
}

void WindowHost::video_mode_changed(uint8_t mode, const Screen& previous)
{
    recorder_.video_mode_changed(mode, previous);
    if (mode == 0x13) open_window();
    else close_window();
}

void WindowHost::open_window()
{
    // Mode 0x13 may be set again while the window is open, or after the user closed it; neither
    // makes another window.
    if (window_ || closed_by_user_) return;
    // SDL and what it loads speak of the environment (XDG_RUNTIME_DIR, drivers) even when all goes well.
    StderrHold hold;
    if (!start_sdl_video(hold)) return;
    bool by_hand = false;
    PresentPath path = wanted_present_path(&by_hand);
    // The default scale of 3 gives 960x720.
    int w = (int)(320 * settings_.scale), h = (int)(240 * settings_.scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        window_failed(SDL_GetError(), hold);
        return;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    X11WindowWatch::prepare();
    presenter_ = make_presenter(path, window_);
    // After the presenter: SDL's renderer may make the X window anew for OpenGL.
    watch_ = X11WindowWatch::create(window_);
    // Comes before the warning below, so that it reaches stderr directly; on success the held text
    // is dropped.
    hold.release();
    if (!presenter_) {
        // Where there is no X11 or no shared memory, the surface is the usual path.
        if (by_hand || path != PresentPath::x11)
            std::fprintf(stderr, "zelm: cannot present through %s; presenting through the window surface\n",
                         path_name(path));
        presenter_ = make_surface_presenter(window_);
    }
    layout();
}

void WindowHost::close_window()
{
    // The watch goes first, so the end of our own window is not taken for a loss;
    // connection_lost() is static and still answers afterwards.
    watch_.reset();
    if (X11WindowWatch::connection_lost()) {
        // Tearing down through a dead connection would wait for its answer for ever.
        (void)presenter_.release();
        window_ = nullptr;
        return;
    }
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void WindowHost::fall_back(const char* why)
{
    // Told first, because the path is read from the presenter that the assignment below destroys.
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
    if (presenter_->present(screen)) return;
    fall_back(presenter_->failure().c_str());
    // The new presenter knows no geometry until layout() gives it one, so this comes before the
    // second try.
    layout();
    presenter_->present(screen);
}

void WindowHost::toggle_fullscreen()
{
    if (!window_) return;
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    layout();
}

void WindowHost::handle_key(const SDL_KeyboardEvent& key, Keyboard& keyboard)
{
    SDL_Keycode k = key.keysym.sym;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER)) {
        // Holding the keys repeats the event: only the first press toggles, but the repeats are
        // swallowed too, so no Enter reaches the program.
        if (!key.repeat) toggle_fullscreen();
        return;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        static const uint8_t plain[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
        static const uint8_t with_alt[12] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};
        // F3 gives n = 2, which picks 0x3D plain and 0x6A with Alt.
        int n = k - SDLK_F1;
        keyboard.push_extended(alt ? with_alt[n] : plain[n]);
        return;
    }
    switch (k) {
    case SDLK_ESCAPE: keyboard.push(27, 0x01); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: keyboard.push(13, 0x1C); return;
    case SDLK_BACKSPACE: keyboard.push(8, 0x0E); return;
    case SDLK_TAB: keyboard.push(9, 0x0F); return;
    default: break;
    }
    // Printable characters arrive as text input, with their case.
}

void WindowHost::pump(Keyboard& keyboard)
{
    recorder_.pump(keyboard);
    if (!window_) {
        terminal_.pump(keyboard);
        if (closed_by_user_ && !keyboard.has_key()) keyboard.push(27, 0x01);
        if (!sdl_video_started) return;
    }
    SDL_Event e;
    // Closing only sets a flag in here; it is acted on after the loop, so events still queued find
    // the window and presenter in place.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            closed_by_user_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_by_user_ = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) layout();
            // Events of a window already closed can still be queued, when there is no presenter.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED && presenter_) presenter_->redraw_all();
            break;
        case SDL_KEYDOWN:
            handle_key(e.key, keyboard);
            break;
        case SDL_SYSWMEVENT:
            if (watch_) watch_->see(e);
            break;
        case SDL_TEXTINPUT: {
            const unsigned char* t = (const unsigned char*)e.text.text;
            // Only a single printable ASCII character passes: an accented letter arrives as two or
            // more UTF-8 bytes, the first above 127, and is dropped. Text typed with Alt held is
            // ignored.
            if (t[0] >= 32 && t[0] < 127 && t[1] == 0 && !(SDL_GetModState() & KMOD_ALT)) keyboard.push(t[0], 0);
            break;
        }
        default: break;
        }
    }
    // A window destroyed from outside ends the run as closing it does.
    if (watch_ && watch_->lost()) closed_by_user_ = true;
    if (closed_by_user_) {
        // Closing the window acts as Escape, for as long as the program runs.
        if (window_) close_window();
        if (!keyboard.has_key()) keyboard.push(27, 0x01);
    }
}
