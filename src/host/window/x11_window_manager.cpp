/*
 * Tells whether an X11 desktop runs without a window manager, by looking for the property one
 * leaves on the root window; off X11 the answer is false.
 */
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "host/window/window_manager.h"

bool window_manager_missing(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // A window manager that follows the desktop conventions names its window on the root.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property still returns Success, but with type None and no items, so the type and
    // count decide.
    bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                    &items, &after, &data) == Success &&
                 type == XA_WINDOW && items == 1;
    if (data) XFree(data);
    return !named;
}
