// The display control the system builds on the VGA: modes, palettes, screen
// off, the retrace wait, the border.
#include <gtest/gtest.h>

#include <cstring>

#include "state/state.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "support/fake_host.h"

namespace {

TEST(Vga, FillScreenReachesEveryByteOfTheWindow)
{
    MachineFixture f;
    set_graphics_mode();
    // The low byte selects sequencer register 2 and the high byte goes to its data port, leaving
    // only planes 0 and 1 writable. The fill must still reach all bytes and end with all four
    // planes enabled.
    port_out16(0x3C4, 0x0302);  // a map mask fill_screen must put back
    fill_screen(7);
    const uint8_t* w = video_window();
    // Runs over the whole 64 KB window, 1,536 bytes more than the 64,000 that are visible.
    for (int i = 0; i < 65536; i++) ASSERT_EQ(w[i], 7) << "offset " << i;
    EXPECT_EQ(f.machine.vga.map_mask(), 0x0F);
}

TEST(Vga, PaletteEntryChangesOnlyItsEntryAndKeepsSixBits)
{
    MachineFixture f;
    load_cosine_palette();
    auto before = f.machine.vga.dac();
    set_palette_entry(1, 0, 0, 21);
    auto after = f.machine.vga.dac();
    for (int i = 0; i < 768; i++) {
        // Entry 1 occupies bytes 3 to 5, three per entry.
        if (i < 3 || i > 5) {
            EXPECT_EQ(before[i], after[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[3], 0);
    EXPECT_EQ(after[5], 21);
    // The upper two bits are dropped, not clamped: 0xFF becomes 63, but 0x40 becomes 0, where
    // clamping would give 63.
    set_palette_entry(2, 0xFF, 0x40, 0x3F);
    Rgb e = dac_entry(f.machine, 2);
    EXPECT_EQ(e.r, 63);
    EXPECT_EQ(e.g, 0);
    EXPECT_EQ(e.b, 63);
}

TEST(Vga, CosinePaletteValues)
{
    MachineFixture f;
    // Fills both cosine_table and the DAC. The table climbs from 1 to 63 at index 128 and falls
    // back, but not quite symmetrically: 31 at 64 against 32 at 192, so the exact values matter.
    load_cosine_palette();
    // clang-format off
    struct { int k, t; } table[] = {{0, 1}, {32, 10}, {64, 31}, {96, 53}, {128, 63}, {160, 53}, {192, 32}, {224, 10}, {255, 1}};
    // clang-format on
    for (auto c : table) EXPECT_EQ(cosine_table[c.k], c.t) << "T[" << c.k << "]";
    // clang-format off
    struct { int i; Rgb rgb; } entries[] = {{0, {31, 1, 1}},    {1, {34, 1, 1}},    {64, {1, 31, 63}}, {85, {31, 47, 47}},
                                            {128, {32, 63, 1}}, {192, {63, 32, 63}}, {255, {29, 1, 1}}};
    // clang-format on
    for (auto e : entries) {
        Rgb got = dac_entry(f.machine, e.i);
        EXPECT_EQ(got.r, e.rgb.r) << "entry " << e.i;
        EXPECT_EQ(got.g, e.rgb.g) << "entry " << e.i;
        EXPECT_EQ(got.b, e.rgb.b) << "entry " << e.i;
    }
    // A second load must give the same palette, so nothing may build up from one call to the next.
    auto first = f.machine.vga.dac();
    load_cosine_palette();
    EXPECT_EQ(first, f.machine.vga.dac());
}

TEST(Vga, ReadPaletteAfterWritePaletteGivesItBack)
{
    MachineFixture f;
    uint8_t image[768], back[768];
    // The remainder keeps each value within six bits, so none is altered on its way through the
    // DAC: 11, 48, 21 and so on.
    for (int i = 0; i < 768; i++) image[i] = (uint8_t)((i * 37 + 11) % 64);
    write_palette(image);
    // 0xAA is above 63 and so cannot occur in the image; a byte that read_palette skips is sure to
    // differ.
    std::memset(back, 0xAA, sizeof back);
    read_palette(back);
    EXPECT_EQ(std::memcmp(image, back, 768), 0);
}

TEST(Vga, ScreenOffKeepsWhatIsDrawnAndShowsItWhenOn)
{
    MachineFixture f;
    set_graphics_mode();
    set_screen_enabled(false);
    EXPECT_FALSE(f.machine.vga.screen_enabled());
    port_out(0x3C4, 1);
    // Register 1 is the clocking mode: bit 5 (0x20) turns the display off, and bit 0 must stay set
    // for 8-dot characters.
    EXPECT_EQ(port_in(0x3C5), 0x21);
    // Pixel and colour are both written while the screen is off, and must be there once it is back
    // on.
    video_window()[100] = 42;
    set_palette_entry(42, 1, 2, 3);
    set_screen_enabled(true);
    EXPECT_TRUE(f.machine.vga.screen_enabled());
    Screen s = f.machine.vga.screen();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.pixels[100], 42);
    EXPECT_EQ(s.dac[42 * 3 + 2], 3);
}

TEST(Vga, WaitRetraceReturnsAtOnceOutsideARetraceAndAtItsEndInside)
{
    MachineFixture f;
    // Outside: one read.
    f.machine.delay_us(1000);
    uint64_t before = f.machine.clock.now_us();
    ASSERT_FALSE(VgaDevice::in_retrace(before + 1));
    wait_retrace();
    // Room for a status read, but not for waiting out a pulse.
    EXPECT_LE(f.machine.clock.now_us() - before, 2u);
    // Inside: until the pulse ends.
    uint64_t frame = f.machine.clock.now_us() / VgaDevice::frame_us + 1;
    // `frame` is the next whole frame, so the target lies ahead of the clock and the unsigned
    // subtraction cannot wrap. It lands 10 microseconds into the pulse.
    f.machine.delay_us(frame * VgaDevice::frame_us + VgaDevice::retrace_start_us + 10 - f.machine.clock.now_us());
    ASSERT_TRUE(VgaDevice::in_retrace(f.machine.clock.now_us() + 1));
    wait_retrace();
    uint64_t end = frame * VgaDevice::frame_us + VgaDevice::retrace_start_us + VgaDevice::retrace_us;
    EXPECT_GE(f.machine.clock.now_us(), end);
    // The upper bound catches a wait that goes on to a later pulse.
    EXPECT_LE(f.machine.clock.now_us(), end + 2);
}

TEST(Vga, ModeSetsAndOverscanReachTheHost)
{
    MachineFixture f;
    set_graphics_mode();
    set_border(1);
    EXPECT_EQ(f.machine.vga.screen().overscan, 1);
    EXPECT_EQ(f.machine.vga.mode(), 0x13);
    set_text_mode();
    // Exactly two: setting the border must not count as a mode change.
    ASSERT_EQ(f.host.modes.size(), 2u);
    EXPECT_EQ(f.host.modes[0], 0x13);
    EXPECT_EQ(f.host.modes[1], 0x03);
}

}  // namespace
