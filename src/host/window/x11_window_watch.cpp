#include "host/window/x11_window_watch.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

// Xlib's handlers are process-wide functions; one window is watched at a time.
std::atomic<unsigned long> watched_window{0};
// The window SDL replaced: errors about it may still arrive after the move.
std::atomic<unsigned long> replaced_window{0};
std::atomic<bool> window_lost{false};
// While SDL makes the window anew its new id is not known yet.
std::atomic<bool> window_in_flux{false};
std::atomic<bool> handlers_set{false};
std::atomic<bool> connection_dead{false};

// Another error while a window is watched: often what a destroyed window's
// last requests bring (a GC freed with it, a drawable of the renderer's).
// Whether the window is still there is asked outside the handler, in check().
std::atomic<bool> check_due{false};
char other_error[160] = "";
Display* watched_display = nullptr;

int on_error(Display* display, XErrorEvent* error)
{
    // BadWindow or BadDrawable from the core, GLXBadDrawable and its kin from
    // extensions (codes from FirstExtensionError on) that drew into it.
    bool gone =
        error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code >= FirstExtensionError;
    // A window being made may be destroyed before it is watched; follow() asks the server.
    if (gone && window_in_flux) return 0;
    bool watching = watched_window != 0 || window_lost;
    if (!watching) {
        // Between windows: no window of ours to ask about; Xlib's own handler
        // would end the run, and the run has nothing left on the server.
        char text[120] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "zelm: X error: %s (request %d.%d); going on\n", text, error->request_code,
                     error->minor_code);
        return 0;
    }
    if (gone && error->resourceid == watched_window) window_lost = true;
    if (gone && (error->resourceid == replaced_window || window_in_flux)) return 0;
    // Once the window is gone, requests still on their way about it and what
    // hung on it (pictures, the shared image) fail; they are no fault.
    if (window_lost) return 0;
    if (!check_due.exchange(true)) {
        char text[120] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::snprintf(other_error, sizeof other_error, "%s (request %d.%d)", text, error->request_code,
                      error->minor_code);
    }
    return 0;
}

int on_io_error(Display*)
{
    window_lost = true;
    connection_dead = true;
    return 0;
}

// Xlib ends the process after an I/O error unless this returns: the
// connection is then marked dead and its later calls do nothing.
void on_io_error_exit(Display*, void*) {}

}  // namespace

void X11WindowWatch::listen()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11") return;
    window_in_flux = true;
    if (!handlers_set.exchange(true)) {
        XSetErrorHandler(on_error);
        XSetIOErrorHandler(on_io_error);
    }
}

std::unique_ptr<X11WindowWatch> X11WindowWatch::create(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    listen();
    XSetIOErrorExitHandler(info.info.x11.display, on_io_error_exit, nullptr);
    watched_window = info.info.x11.window;
    watched_display = info.info.x11.display;
    window_lost = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<X11WindowWatch>(new X11WindowWatch());
}

X11WindowWatch::~X11WindowWatch()
{
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    if (!window_lost) watched_window = 0;
}

void X11WindowWatch::moving() { window_in_flux = true; }

void X11WindowWatch::follow(SDL_Window* window)
{
    window_in_flux = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (info.info.x11.window != watched_window) {
        // The old window went by SDL's hand (or another's, before SDL got to
        // it); the new one is what the run shows.
        replaced_window = watched_window.load();
        watched_window = info.info.x11.window;
        window_lost = false;
    }
    // Another client may have destroyed it meanwhile; the server knows.
    XWindowAttributes attributes;
    if (!connection_dead && !XGetWindowAttributes(info.info.x11.display, watched_window, &attributes))
        window_lost = true;
}

void X11WindowWatch::see(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched_window) window_lost = true;
}

void X11WindowWatch::check()
{
    if (!check_due || window_lost || connection_dead || !watched_display) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(watched_display, watched_window, &attributes)) window_lost = true;
    if (!window_lost) std::fprintf(stderr, "zelm: X error: %s; going on\n", other_error);
    check_due = false;
}

bool X11WindowWatch::lost() const { return window_lost; }

void X11WindowWatch::before_destroy()
{
    if (!window_lost || connection_dead || !watched_display) return;
    // Where SDL finds the window mapped still (it asks the server, which no
    // longer knows the window, and takes the unanswered reply as mapped), its
    // wait finds this at the head of the queue; else SDL drops it as an
    // event of a window it does not know.
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = watched_display;
    unmapped.xunmap.event = watched_window;
    unmapped.xunmap.window = watched_window;
    XPutBackEvent(watched_display, &unmapped);
}

bool X11WindowWatch::events_waiting() const
{
    return !connection_dead && watched_display && XEventsQueued(watched_display, QueuedAfterReading) > 0;
}
void X11WindowWatch::after_destroy()
{
    if (!connection_dead && watched_display) XSync(watched_display, False);
}

bool X11WindowWatch::connection_lost() { return connection_dead; }

bool X11WindowWatch::display_answers()
{
    if (!watched_display) return false;
    std::string name = DisplayString(watched_display);
    // A display across a network that vanished would keep a connect waiting
    // for minutes: the thread is left to it.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    std::thread([name, answer] {
        Display* display = XOpenDisplay(name.c_str());
        *answer = display != nullptr;
        if (display) XCloseDisplay(display);
    }).detach();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (*answer < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return *answer == 1;
}
