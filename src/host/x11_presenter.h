// Presenting straight to an X11 window: the changed pixels are converted into
// a 320x200 shared-memory image, and the X server scales it onto the window
// with RENDER. Our process then writes at most 64000 pixels a frame instead of
// the whole scaled window.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/host.h"

class X11Presenter {
public:
    // Nothing when the window is not on X11 or the server lacks shared memory or RENDER.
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
