/*
 * Works out where the picture and its border lie in a window, and picks the presenter for a path.
 * The rectangles depend only on the sizes passed in.
 */
#include "host/window/presenter.h"

const char* path_name(PresentPath path)
{
    switch (path) {
    case PresentPath::surface: return "the window surface";
    case PresentPath::renderer: return "SDL's renderer";
    case PresentPath::x11: return "X11 shared memory";
    }
    return "?";
}

// 1920x1080 leaves 1824x1026 inside the border; full width would need 1368 rows, so height
// decides: 1368x1026 at (276, 27).
SDL_Rect picture_rect(int w, int h)
{
    int inner_w = w - 2 * (w / 40), inner_h = h - 2 * (h / 40);
    int pw = inner_w, ph = inner_w * 3 / 4;
    if (ph > inner_h) {
        ph = inner_h;
        pw = inner_h * 4 / 3;
    }
    if (pw < 1) pw = 1;
    if (ph < 1) ph = 1;
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

std::array<SDL_Rect, 4> border_rects(int w, int h, const SDL_Rect& p)
{
    // The side strips span only the picture's rows, so no two strips overlap.
    return {
        {{0, 0, w, p.y}, {0, p.y + p.h, w, h - p.y - p.h}, {0, p.y, p.x, p.h}, {p.x + p.w, p.y, w - p.x - p.w, p.h}}};
}

std::unique_ptr<Presenter> make_presenter(PresentPath path, SDL_Window* window)
{
    switch (path) {
    case PresentPath::surface: return make_surface_presenter(window);
    case PresentPath::renderer: return make_renderer_presenter(window);
    case PresentPath::x11: return make_x11_presenter(window);
    }
    return nullptr;
}
