// A zelm built without X11: SDL still opens the window, and the picture goes
// through the window surface or SDL's renderer.
#include "host/presenter.h"

std::unique_ptr<Presenter> make_x11_presenter(SDL_Window*) { return nullptr; }
