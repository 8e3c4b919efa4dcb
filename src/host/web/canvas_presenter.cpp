/*
 * Turns a changed screen into 64000 RGBA words and passes them to the page with the border colour.
 * present() asks changed() to compare the screen with the copy kept from the last one shown, and
 * renews that copy before converting.
 */
#include "host/web/canvas_presenter.h"

#include <emscripten.h>

#include <cstring>

// The page draws 320x200 RGBA bytes from the module's memory, and the border.
EM_JS(void, page_show_picture, (const uint32_t* rgba, int red, int green, int blue),
      { Module.zelmPage.showPicture(rgba, red, green, blue); });

CanvasPresenter::CanvasPresenter() : last_pixels_(64000, 0), rgba_(64000, 0) {}

bool CanvasPresenter::changed(const Screen& s) const
{
    // With the screen off, pixel differences don't count because the picture is black anyway; DAC
    // changes still do, as the border keeps its colour.
    return !shown_ || s.enabled != last_enabled_ || s.overscan != last_overscan_ ||
           std::memcmp(s.dac, last_dac_.data(), last_dac_.size()) != 0 ||
           (s.enabled && std::memcmp(s.pixels, last_pixels_.data(), last_pixels_.size()) != 0);
}

void CanvasPresenter::present(const Screen& s)
{
    if (!changed(s)) return;
    shown_ = true;
    last_enabled_ = s.enabled;
    last_overscan_ = s.overscan;
    std::memcpy(last_dac_.data(), s.dac, last_dac_.size());
    std::memcpy(last_pixels_.data(), s.pixels, last_pixels_.size());

    // Little-endian RGBA, as ImageData lays it out.
    uint32_t colour[256];
    // Red goes in the low byte: shown levels 1, 2, 3 give 0xFF030201.
    for (int i = 0; i < 256; i++)
        colour[i] = 0xFF000000u | (uint32_t)shown_level(s.dac[i * 3 + 2]) << 16 |
                    (uint32_t)shown_level(s.dac[i * 3 + 1]) << 8 | shown_level(s.dac[i * 3]);
    if (s.enabled)
        for (int i = 0; i < 64000; i++) rgba_[i] = colour[s.pixels[i]];
    else std::fill(rgba_.begin(), rgba_.end(), 0xFF000000u);
    const uint8_t* border = s.dac + s.overscan * 3;
    page_show_picture(rgba_.data(), shown_level(border[0]), shown_level(border[1]), shown_level(border[2]));
}
