// Presenting straight to an X11 window through shared memory: each changed
// source row is converted once into a shared image, and the X server copies
// it to every window row it covers. Our process then writes 200 rows a
// frame instead of the whole scaled window.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/host.h"

class X11Presenter {
public:
    // Nothing when the window is not on X11 or the server has no shared memory.
    static std::unique_ptr<X11Presenter> create(SDL_Window* window);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // The window's size and the picture's place in it; false if the image cannot be made.
    bool layout(int window_w, int window_h, const SDL_Rect& picture);
    void redraw_all() { full_ = true; }
    void present(const Screen& screen);

private:
    struct Impl;
    explicit X11Presenter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    bool full_ = true;
};
