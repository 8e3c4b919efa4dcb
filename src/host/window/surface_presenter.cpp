// Our own scaler into SDL's window surface: each changed source row is
// converted once, straight into the first window row it covers, and copied to
// the other rows it covers; only the changed rectangles go to the screen.
#include <array>
#include <cstring>
#include <vector>

#include "host/window/changed_rows.h"
#include "host/window/presenter.h"

namespace {

class SurfacePresenter : public Presenter {
public:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}
    PresentPath path() const override { return PresentPath::surface; }
    bool layout(int window_w, int window_h, const SDL_Rect& picture) override;
    void redraw_all() override { shown_.valid = false; }
    bool present(const Screen& screen) override;

private:
    SDL_Window* window_;
    SDL_Rect picture_{};
    std::array<int, 320> repeat_{};        // window columns a source column covers
    std::array<int, 201> row_start_{};     // first window row of a source row
    std::array<int, 321> column_start_{};  // first picture column of a source column
    bool wide_ = false;
    RectCost rect_cost_{};
    ShownPicture shown_;
    std::vector<SDL_Rect> rects_;
};

bool SurfacePresenter::layout(int, int, const SDL_Rect& picture)
{
    picture_ = picture;
    int pw = picture.w, ph = picture.h;
    // Source column x covers window columns x*pw/320 up to (x+1)*pw/320.
    for (int x = 0; x < 320; x++) repeat_[x] = (x + 1) * pw / 320 - x * pw / 320;
    for (int x = 0; x <= 320; x++) column_start_[x] = x * pw / 320;
    wide_ = pw >= 640 && pw <= 960;  // every source column covers two or three window columns
    for (int y = 0; y <= 200; y++) row_start_[y] = y * ph / 200;
    rect_cost_ = scaled_rect_cost(picture);
    shown_.valid = false;
    return true;
}

bool SurfacePresenter::present(const Screen& screen)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return true;
    if (surface->w < picture_.x + picture_.w || surface->h < picture_.y + picture_.h) {
        // The window grew or shrank since the last layout; its event is still on the way.
        layout(surface->w, surface->h, picture_rect(surface->w, surface->h));
        if (surface->w < picture_.x + picture_.w || surface->h < picture_.y + picture_.h) return true;
    }
    PictureChanges changes = picture_changes(shown_, screen);
    if (!changes.any()) return true;
    uint32_t lut[256];
    uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (int i = 0; i < 256; i++)
        lut[i] = screen.enabled ? SDL_MapRGB(surface->format, shown_level(screen.dac[i * 3]),
                                             shown_level(screen.dac[i * 3 + 1]), shown_level(screen.dac[i * 3 + 2]))
                                : black;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    if (changes.all) {
        // Only the border: the picture is written below anyway.
        std::array<SDL_Rect, 4> border = border_rects(surface->w, surface->h, picture_);
        SDL_FillRects(surface, border.data(), (int)border.size(), lut[screen.overscan]);
    }
    bool spare_column = picture_.x + picture_.w < surface->w;
    rects_.clear();
    for (const ChangedRect& r : changed_rects(shown_, screen, changes, rect_cost_)) {
        // Only the changed rectangles: a scope or a cube leaves most of the
        // picture as it was, and what is not drawn is neither written by us
        // nor copied by the X server.
        int c0 = r.x, c1 = r.x + r.w;
        int x0 = column_start_[c0], span = column_start_[c1] - x0;
        for (int sy = r.y; sy < r.y + r.h; sy++) {
            int y0 = row_start_[sy], rows = row_start_[sy + 1] - y0;
            if (rows <= 0) continue;
            auto* first =
                reinterpret_cast<uint32_t*>(base + (size_t)(picture_.y + y0) * surface->pitch) + picture_.x + x0;
            const uint8_t* src = screen.pixels + sy * 320;
            uint32_t* d = first;
            if (wide_ && (c1 < 320 || spare_column)) {
                // Up to three columns a pixel: three stores, then step by the real count;
                // the one column of overrun lands on the next pixel or the border and is put back.
                for (int x = c0; x < c1; x++) {
                    uint32_t v = lut[src[x]];
                    d[0] = v;
                    d[1] = v;
                    d[2] = v;
                    d += repeat_[x];
                }
                *d = c1 < 320 ? lut[src[c1]] : lut[screen.overscan];
            } else {
                for (int x = c0; x < c1; x++) {
                    uint32_t v = lut[src[x]];
                    for (int k = repeat_[x]; k > 0; k--) *d++ = v;
                }
            }
            for (int k = 1; k < rows; k++)
                std::memcpy(reinterpret_cast<uint8_t*>(first) + (size_t)k * surface->pitch, first, (size_t)span * 4);
        }
        int y0 = row_start_[r.y], y1 = row_start_[r.y + r.h];
        if (y1 > y0 && span > 0) rects_.push_back({picture_.x + x0, picture_.y + y0, span, y1 - y0});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (changes.all) SDL_UpdateWindowSurface(window_);
    else if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), (int)rects_.size());
    shown_.take(screen);
    return true;
}

}  // namespace

std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window)
{
    return std::make_unique<SurfacePresenter>(window);
}
