// The shown picture onto the page's canvas: the colour indices through the
// DAC to RGBA, handed to the page only when the picture or its border changed.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.h"

class CanvasPresenter {
public:
    CanvasPresenter();
    void present(const Screen& screen);
    // The next present shows the picture even if it did not change.
    void invalidate() { shown_ = false; }

private:
    bool changed(const Screen& screen) const;

    std::vector<uint8_t> last_pixels_;
    std::array<uint8_t, 768> last_dac_{};
    uint8_t last_overscan_ = 0;
    bool last_enabled_ = false;
    bool shown_ = false;
    std::vector<uint32_t> rgba_;
};
