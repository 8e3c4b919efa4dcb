// Xlib has a Screen of its own; ours is the emulated display's.
#define Screen XlibScreen
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#undef Screen

#include "host/window/gpu_probe.h"

namespace {

bool has_extension(Display* display, const char* name)
{
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

}  // namespace

// A server that draws on a GPU offers its clients direct rendering; Xvfb and
// a server on a plain framebuffer do not.
bool x11_server_draws_on_gpu(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    return has_extension(display, "DRI3") || has_extension(display, "DRI2") || has_extension(display, "NV-GLX");
}
