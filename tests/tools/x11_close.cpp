// Asks the X window with the given title to close, as a window manager's close
// button does (WM_DELETE_WINDOW); exits 1 when no such window shows up in time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Walks the window tree depth first and takes the first window whose name equals the title
// exactly, searching again from the root until one turns up or the tries run out. The close
// request is then sent as a client message, so the target's own event handling acts on it; exit
// code 0 means sent, not closed.
static Window find(Display* d, Window w, const char* title)
{
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) found = find(d, children[i], title);
    if (children) XFree(children);
    return found;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: x11_close TITLE [SECONDS]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x11_close: no display\n");
        return 2;
    }
    int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    Window w = 0;
    // Ten tries a second: the default of 10 gives 100 searches, while 0 or text that is no number
    // gives none and exits 1.
    for (int i = 0; i < seconds * 10 && !w; i++) {
        w = find(d, DefaultRootWindow(d), argv[1]);
        if (!w) usleep(100000);
    }
    if (!w) return 1;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    return 0;
}
