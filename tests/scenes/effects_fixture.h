// A machine with the shared buffers allocated, for the scene tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "state/state.h"
#include "platform/pc.h"
#include "support/fake_host.h"

class SceneTest : public ::testing::Test {
protected:
    SceneTest()
    {
        alloc_buffers();
        for (int c = 0; c < 2; c++) {
            std::memset(array[c], 128, 1025);
            std::memset(fft_data[c], 0, 512 * sizeof(float));
        }
        std::memset(video_window(), 1, 65536);
    }

    static uint8_t at(int x, int y) { return video_window()[y * 320 + x]; }
    const std::array<uint8_t, 768>& dac() const { return f.machine.vga.dac(); }
    static std::vector<uint8_t> screen() { return std::vector<uint8_t>(video_window(), video_window() + 65536); }

    // A screen where every pixel differs from its neighbours, so moves show.
    static void fill_pattern()
    {
        uint8_t* w = video_window();
        for (int i = 0; i < 65536; i++) w[i] = (uint8_t)(2 + (i * 7 + i / 320 * 3) % 250);
    }

    // Generator values that make random_below(n) give exactly each of `wanted`.
    static std::vector<int16_t> draws_for(int16_t n, const std::vector<int>& wanted)
    {
        std::vector<int16_t> v;
        for (int w : wanted) v.push_back((int16_t)((w * 32768 + n - 1) / n));
        return v;
    }

    void script(const std::vector<int16_t>& values)
    {
        scripted_ = values;
        random_script(scripted_.data(), (int)scripted_.size());
    }

    MachineFixture f;
    std::vector<int16_t> scripted_;
};
