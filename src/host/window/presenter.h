// One way of putting the emulated display into the window. Each path is one
// file: our scaler into SDL's window surface, SDL's renderer, and X11 shared
// memory scaled by the X server. The window host owns one at a time and falls
// back to the window surface when another fails.
#pragma once
#include <SDL.h>

#include <array>
#include <memory>
#include <string>

#include "platform/host.h"

enum class PresentPath { surface, renderer, x11 };

const char* path_name(PresentPath path);

// The picture's place in a window of w x h pixels: the 4:3 shape of the CRT,
// with a border of about a fortieth of the window on each side.
SDL_Rect picture_rect(int window_w, int window_h);

// The border around the picture in a window of w x h: above, below, left, right.
std::array<SDL_Rect, 4> border_rects(int window_w, int window_h, const SDL_Rect& picture);

class Presenter {
public:
    virtual ~Presenter() = default;
    virtual PresentPath path() const = 0;
    // The window's size in pixels and the picture's place in it; the next
    // present draws everything. False: this path cannot go on.
    virtual bool layout(int window_w, int window_h, const SDL_Rect& picture) = 0;
    // The window was uncovered: the next present draws everything.
    virtual void redraw_all() = 0;
    // Shows what changed since the last present. False: this path failed.
    virtual bool present(const Screen& screen) = 0;
    // The connection to the display is gone: going away, speak no more to it
    // (that would wait for ever), and free only what is this process's own.
    virtual void connection_lost() {}
    // Why layout or present failed, for the one line on stderr.
    const std::string& failure() const { return failure_; }

protected:
    std::string failure_;
};

// Each is nullptr when its path cannot be made for this window.
std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window);
std::unique_ptr<Presenter> make_renderer_presenter(SDL_Window* window);
std::unique_ptr<Presenter> make_x11_presenter(SDL_Window* window);
std::unique_ptr<Presenter> make_presenter(PresentPath path, SDL_Window* window);
