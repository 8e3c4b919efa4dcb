// A zelm built without X11: SDL still opens the window, and the picture goes
// through the window surface or SDL's renderer.
#include "host/window/gpu_probe.h"
#include "host/window/presenter.h"
#include "host/window/window_manager.h"
#include "host/window/x11_window_watch.h"

std::unique_ptr<Presenter> make_x11_presenter(SDL_Window*) { return nullptr; }
bool x11_server_draws_on_gpu(SDL_Window*) { return false; }
bool window_manager_missing(SDL_Window*) { return false; }

// Nor is there an X window for another client to destroy.
void X11WindowWatch::listen() {}
std::unique_ptr<X11WindowWatch> X11WindowWatch::create(SDL_Window*) { return nullptr; }
X11WindowWatch::~X11WindowWatch() = default;
void X11WindowWatch::moving() {}
void X11WindowWatch::follow(SDL_Window*) {}
void X11WindowWatch::see(const SDL_Event&) {}
void X11WindowWatch::check() {}
bool X11WindowWatch::lost() const { return false; }
void X11WindowWatch::before_destroy() {}
void X11WindowWatch::after_destroy() {}
bool X11WindowWatch::events_waiting() const { return true; }
bool X11WindowWatch::connection_lost() { return false; }
bool X11WindowWatch::display_answers() { return true; }
