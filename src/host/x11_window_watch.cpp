#include "host/x11_window_watch.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace {

// Xlib's handlers are process-wide functions; one window is watched at a time.
std::atomic<unsigned long> watched_window{0};
std::atomic<bool> window_lost{false};
std::atomic<bool> handlers_set{false};
std::atomic<bool> connection_dead{false};
int (*next_error_handler)(Display*, XErrorEvent*) = nullptr;

int on_error(Display* display, XErrorEvent* error)
{
    bool ours = watched_window != 0 && error->resourceid == watched_window;
    // BadWindow or BadDrawable from the core, GLXBadDrawable and its kin from
    // extensions (codes from FirstExtensionError on) that drew into it.
    if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable ||
                 error->error_code >= FirstExtensionError))
        window_lost = true;
    // Once the window is gone, requests still on their way about it and what
    // hung on it (pictures, the shared image) fail; they are no fault.
    if (window_lost) return 0;
    return next_error_handler ? next_error_handler(display, error) : 0;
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

std::unique_ptr<X11WindowWatch> X11WindowWatch::create(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    if (!handlers_set.exchange(true)) {
        next_error_handler = XSetErrorHandler(on_error);
        XSetIOErrorHandler(on_io_error);
    }
    XSetIOErrorExitHandler(info.info.x11.display, on_io_error_exit, nullptr);
    watched_window = info.info.x11.window;
    window_lost = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<X11WindowWatch>(new X11WindowWatch());
}

X11WindowWatch::~X11WindowWatch()
{
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    if (!window_lost) watched_window = 0;
}

void X11WindowWatch::follow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (info.info.x11.window == watched_window) return;
    // The old window went by SDL's hand (or another's, before SDL got to it);
    // the new one is what the run shows.
    watched_window = info.info.x11.window;
    window_lost = false;
}

void X11WindowWatch::see(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched_window) window_lost = true;
}

bool X11WindowWatch::lost() const { return window_lost; }
bool X11WindowWatch::connection_lost() { return connection_dead; }
