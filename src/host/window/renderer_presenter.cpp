// SDL's renderer: the picture as a 320x200 texture that the renderer scales
// into the window, on a GPU the cheapest path, on software OpenGL the dearest.
#include <cstring>
#include <vector>

#include "host/window/changed_rows.h"
#include "host/window/presenter.h"

namespace {

// Owns the renderer and texture it is given. Each present that finds a change redraws the whole
// window, since the clear wipes the last picture.
class RendererPresenter : public Presenter {
public:
    RendererPresenter(SDL_Renderer* renderer, SDL_Texture* texture) : renderer_(renderer), texture_(texture) {}
    ~RendererPresenter() override
    {
        if (lost_) return;  // the window keeps them, and it stays as it is
        // The texture goes first, because destroying the renderer frees its textures too.
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }
    void connection_lost() override { lost_ = true; }
    PresentPath path() const override { return PresentPath::renderer; }
    bool layout(int, int, const SDL_Rect& picture) override
    {
        picture_ = picture;
        // A resized window needs its border again even when the picture is the same; an invalid
        // snapshot makes picture_changes report everything.
        shown_.valid = false;
        return true;
    }
    void redraw_all() override { shown_.valid = false; }
    bool present(const Screen& screen) override;

private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    bool lost_ = false;
    SDL_Rect picture_{};
    ShownPicture shown_;
    std::vector<uint32_t> texture_pixels_ = std::vector<uint32_t>(64000, 0);
};

bool RendererPresenter::present(const Screen& screen)
{
    // With nothing changed, no SDL call is made and the window keeps its last picture.
    if (!picture_changes(shown_, screen).any()) return true;
    shown_.take(screen);
    uint32_t lut[256];
    // One table entry per palette index, so the colour conversion runs 256 times rather than
    // 64000; a disabled screen maps every index to black.
    for (int i = 0; i < 256; i++)
        lut[i] = screen.enabled
                     ? (uint32_t)shown_level(screen.dac[i * 3]) << 16 |
                           (uint32_t)shown_level(screen.dac[i * 3 + 1]) << 8 | shown_level(screen.dac[i * 3 + 2])
                     : 0;
    for (int i = 0; i < 64000; i++) texture_pixels_[i] = lut[screen.pixels[i]];
    SDL_UpdateTexture(texture_, nullptr, texture_pixels_.data(), 320 * 4);
    // The overscan is a palette index: 2 would take its colour from DAC bytes 6 to 8.
    const uint8_t* border = screen.dac + screen.overscan * 3;
    if (screen.enabled)
        SDL_SetRenderDrawColor(renderer_, shown_level(border[0]), shown_level(border[1]), shown_level(border[2]), 255);
    else SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The clear paints the whole window in the border's colour and the copy covers the middle, so
    // border_rects is not needed here.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture_);
    SDL_RenderPresent(renderer_);
    return true;
}

}  // namespace

// Whatever renderer SDL gives: accelerated where there is one, else its software renderer.
std::unique_ptr<Presenter> make_renderer_presenter(SDL_Window* window)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return nullptr;
    // SDL reads this hint when a texture is created, so it must be set before the next call.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (!texture) {
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    return std::make_unique<RendererPresenter>(renderer, texture);
}
