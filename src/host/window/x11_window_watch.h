// Another client may destroy our X window (xdotool windowclose) or kill our
// connection (xdotool windowkill). Xlib would then end the process with an X
// error; the watch notices instead, keeps the errors that follow quiet, and
// the run ends as closing the window does.
#pragma once
#include <SDL.h>

#include <memory>

class X11WindowWatch {
public:
    // Before SDL makes a window: our handlers take X errors from then on (an
    // error about a window another client destroyed while SDL was making it
    // is no reason to end the run), and the window is in flux until follow().
    static void listen();
    // Nothing when the window is not on X11.
    static std::unique_ptr<X11WindowWatch> create(SDL_Window* window);
    ~X11WindowWatch();
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    // SDL may make the X window anew (its renderer wants an OpenGL one):
    // moving() before, follow() after, and the watch moves to the window the
    // SDL window now has.
    void moving();
    void follow(SDL_Window* window);
    // An SDL_SYSWMEVENT: a DestroyNotify of our window marks it lost.
    void see(const SDL_Event& event);
    // After another X error: the window is lost if the server no longer has
    // it, else the error is told on stderr and the run goes on.
    void check();
    // The window or the connection is gone: leave the window to the server.
    bool lost() const;
    // Before SDL is told to destroy a window that is gone: SDL hides a window
    // first and waits for the server to say it is unmapped, which a window
    // that is gone never does. What it waits for is put in its way.
    static void before_destroy();
    // After it: the errors SDL's teardown of a window that is gone brings
    // come to our handler now, not to Xlib's own once SDL lets go of the
    // display (which would end the process with the error's text).
    static void after_destroy();
    // Whether the server has sent anything not yet taken from the connection
    // (queued by Xlib or xcb, or still in the socket).
    bool events_waiting() const;
    // The connection itself is gone: SDL must not be asked to tear the window
    // down (it would wait for the server's answer for ever).
    static bool connection_lost();
    // After the connection is gone: whether the display still takes a new
    // one (another client killed ours) or its server has gone away. Waits a
    // second at most.
    static bool display_answers();

private:
    X11WindowWatch() = default;
};
