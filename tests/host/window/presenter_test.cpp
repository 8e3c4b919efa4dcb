// Each presenting path in a real window on an X server of the test's own:
// what reaches the screen, read back from the server, is the picture scaled
// to its place with the border around it, after a full picture, after a few
// changed rows and after a change of colours; and that each sends only what
// changed.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/window/presenter.h"
#include "host/window/window_host.h"
#include "support/xvfb.h"

// After gtest, whose names Xlib's macros would hit.
#define Screen XlibScreen
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Screen

namespace {

constexpr int window_w = 960, window_h = 720;

struct Picture {
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    uint8_t overscan = 200;
    Screen screen() const { return {pixels.data(), dac.data(), overscan, true, 0x13}; }
    uint32_t rgb(uint8_t index) const
    {
        const uint8_t* c = dac.data() + index * 3;
        return (uint32_t)shown_level(c[0]) << 16 | (uint32_t)shown_level(c[1]) << 8 | shown_level(c[2]);
    }
};

// Every index its own colour, neighbours far apart.
Picture pattern()
{
    Picture p;
    for (int i = 0; i < 256; i++) {
        p.dac[i * 3] = (uint8_t)(i & 63);
        p.dac[i * 3 + 1] = (uint8_t)((i >> 6) * 21);
        p.dac[i * 3 + 2] = (uint8_t)((i * 7) & 63);
    }
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) p.pixels[y * 320 + x] = (uint8_t)((x * 37 + y * 101) % 200);
    return p;
}

class PresenterOnX : public ::testing::TestWithParam<PresentPath> {
protected:
    void SetUp() override
    {
        if (GetParam() == PresentPath::x11 && !ZELM_WITH_X11) GTEST_SKIP() << "zelm is built without X11";
        ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", x_.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("presenter", 0, 0, window_w, window_h, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        for (int i = 0; i < 20; i++) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        presenter_ = make_presenter(GetParam(), window_);
        ASSERT_NE(presenter_, nullptr) << path_name(GetParam()) << " cannot be made here";
        ASSERT_EQ(presenter_->path(), GetParam());
        picture_ = picture_rect(window_w, window_h);
        ASSERT_TRUE(presenter_->layout(window_w, window_h, picture_)) << presenter_->failure();
        reader_ = XOpenDisplay(x_.display().c_str());
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override
    {
        if (reader_) XCloseDisplay(reader_);
        presenter_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Window pixels that differ from `p` scaled into place: each source pixel
    // is read at the middle of the window pixels it covers, the border at its
    // corners and beside the picture's edges.
    int wrong_pixels(const Picture& p, std::string& first)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window_, &info)) return -1;
        XImage* image = XGetImage(reader_, info.info.x11.window, 0, 0, window_w, window_h, AllPlanes, ZPixmap);
        if (!image) return -1;
        int wrong = 0;
        auto check = [&](int wx, int wy, uint32_t want, const char* what) {
            uint32_t got = (uint32_t)XGetPixel(image, wx, wy) & 0xFFFFFF;
            if (got == want) return;
            if (wrong++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text, "%s at window (%d, %d): 0x%06X, not 0x%06X", what, wx, wy, got, want);
                first = text;
            }
        };
        const SDL_Rect& r = picture_;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                check(r.x + (2 * x + 1) * r.w / 640, r.y + (2 * y + 1) * r.h / 400, p.rgb(p.pixels[y * 320 + x]),
                      "picture");
        // Our own scaler is exact to the window pixel: source column x covers
        // window columns x*w/320 up to (x+1)*w/320, and rows alike.
        if (GetParam() == PresentPath::surface)
            for (int wy = 0; wy < r.h; wy++)
                for (int wx = 0; wx < r.w; wx++) {
                    int sx = ((wx + 1) * 320 - 1) / r.w, sy = ((wy + 1) * 200 - 1) / r.h;
                    check(r.x + wx, r.y + wy, p.rgb(p.pixels[sy * 320 + sx]), "picture pixel");
                }
        uint32_t border = p.rgb(p.overscan);
        for (auto [bx, by] : {std::pair{0, 0},
                              {window_w - 1, window_h - 1},
                              {r.x - 1, r.y + r.h / 2},
                              {r.x + r.w, r.y + r.h / 2},
                              {r.x + r.w / 2, r.y - 1},
                              {r.x + r.w / 2, r.y + r.h}})
            check(bx, by, border, "border");
        XDestroyImage(image);
        return wrong;
    }

    // Every window pixel, row by row.
    std::vector<uint32_t> window_pixels()
    {
        XSync(reader_, False);
        XImage* image = XGetImage(reader_, x_window(), 0, 0, window_w, window_h, AllPlanes, ZPixmap);
        std::vector<uint32_t> pixels;
        if (!image) return pixels;
        for (int y = 0; y < window_h; y++)
            for (int x = 0; x < window_w; x++) pixels.push_back((uint32_t)XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    Window x_window()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        return SDL_GetWindowWMInfo(window_, &info) ? info.info.x11.window : 0;
    }
    // The window pixel in the middle of source pixel (x, y).
    uint32_t shown_at(int x, int y)
    {
        const SDL_Rect& r = picture_;
        XImage* image = XGetImage(reader_, x_window(), r.x + (2 * x + 1) * r.w / 640, r.y + (2 * y + 1) * r.h / 400, 1,
                                  1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        uint32_t got = (uint32_t)XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return got;
    }
    // Another client paints over source pixels [x0, x1) x [y0, y1) of the window.
    void scribble(int x0, int y0, int x1, int y1, uint32_t rgb)
    {
        const SDL_Rect& r = picture_;
        GC gc = XCreateGC(reader_, x_window(), 0, nullptr);
        XSetForeground(reader_, gc, rgb);
        int wx0 = r.x + x0 * r.w / 320, wy0 = r.y + y0 * r.h / 200;
        XFillRectangle(reader_, x_window(), gc, wx0, wy0, (unsigned)(r.x + x1 * r.w / 320 - wx0),
                       (unsigned)(r.y + y1 * r.h / 200 - wy0));
        XFreeGC(reader_, gc);
        XSync(reader_, False);
    }
    // Reads until the pixel shows `want` or a second has passed; what it showed last.
    uint32_t wait_for(int x, int y, uint32_t want)
    {
        uint32_t got = 0;
        for (int i = 0; i < 50 && (got = shown_at(x, y)) != want; i++) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }

    // The server draws in its own time: read until the picture is there or a second has passed.
    void expect_shown(const Picture& p, const char* step)
    {
        std::string first;
        int wrong = -1;
        for (int i = 0; i < 50; i++) {
            SDL_PumpEvents();
            wrong = wrong_pixels(p, first);
            if (wrong == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << path_name(GetParam()) << ", " << step << ": " << wrong << " wrong pixels; first " << first;
    }

    // The window, read back, equals what drawing `p` afresh gives, to the window pixel.
    void expect_as_fresh(const Picture& p)
    {
        std::vector<uint32_t> after = window_pixels();
        presenter_->redraw_all();
        ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
        expect_shown(p, "drawn afresh");
        std::vector<uint32_t> fresh = window_pixels();
        ASSERT_EQ(after.size(), fresh.size());
        int wrong = 0, first = -1;
        for (size_t i = 0; i < after.size(); i++)
            if (after[i] != fresh[i] && wrong++ == 0) first = (int)i;
        EXPECT_EQ(wrong, 0) << path_name(GetParam()) << ": first at window (" << first % window_w << ", "
                            << first / window_w << ")";
    }

    Xvfb x_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    SDL_Rect picture_{};
    Display* reader_ = nullptr;
};

TEST_P(PresenterOnX, ShowsThePictureScaledInItsBorder)
{
    Picture p = pattern();
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "first picture");

    // A few rows change: only they are drawn again, and the rest stays.
    for (int x = 0; x < 320; x++) {
        p.pixels[0 * 320 + x] = 250;
        p.pixels[77 * 320 + x] = (uint8_t)(255 - x % 50);
        p.pixels[199 * 320 + x] = 251;
    }
    p.pixels[120 * 320 + 161] = 252;
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "changed rows");

    // A small patch inside a band of rows, its edges off the groups of eight.
    for (int y = 50; y < 54; y++)
        for (int x = 13; x < 27; x++) p.pixels[y * 320 + x] = (uint8_t)(x * 5 + y);
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "a patch");

    // New colours and a new border: everything again.
    for (int i = 0; i < 768; i++) p.dac[i] = (uint8_t)(63 - p.dac[i]);
    p.overscan = 7;
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "new colours");

    // New colours that leave the border's, then the border's alone through its DAC entry.
    p.dac[100 * 3] ^= 1;
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "new colours, the same border");
    p.dac[7 * 3] ^= 32;
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "the border's new colour");
}

// A picture that did not change is not sent again (what another client
// painted over the window stays), yet every change is; the paths that draw
// only what changed leave the rest of the window alone.
TEST_P(PresenterOnX, SendsOnlyWhatChanged)
{
    Picture p = pattern();
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "first picture");
    constexpr uint32_t paint = 0x123456;
    scribble(20, 20, 60, 60, paint);
    ASSERT_EQ(shown_at(40, 40), paint);

    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SDL_PumpEvents();
    EXPECT_EQ(shown_at(40, 40), paint) << path_name(GetParam()) << " sent an unchanged picture again";

    // One pixel far from the paint, then two far apart in one row under it.
    p.pixels[150 * 320 + 250] = 251;
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    EXPECT_EQ(wait_for(250, 150, p.rgb(251)), p.rgb(251)) << path_name(GetParam()) << ": a changed pixel not shown";
    if (GetParam() != PresentPath::renderer) {
        EXPECT_EQ(shown_at(40, 40), paint) << path_name(GetParam()) << " drew more than the changed rectangles";
    }
    p.pixels[30 * 320 + 25] = 252;
    p.pixels[30 * 320 + 53] = 253;
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    EXPECT_EQ(wait_for(25, 30, p.rgb(252)), p.rgb(252)) << path_name(GetParam());
    EXPECT_EQ(wait_for(53, 30, p.rgb(253)), p.rgb(253)) << path_name(GetParam());
    if (GetParam() != PresentPath::renderer) {
        EXPECT_EQ(shown_at(40, 50), paint) << path_name(GetParam()) << " drew more than the changed rectangles";
    }

    // Redrawing all (the window was uncovered) sends everything, though nothing changed.
    presenter_->redraw_all();
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "redrawn");
}

// After any number of changes the window holds what drawing the final
// picture afresh gives, to the window pixel: nothing stale at the edges of
// what was sent, whatever the server's rounding.
TEST_P(PresenterOnX, ChangesShowAsAFreshPictureWould)
{
    Picture p = pattern();
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    expect_shown(p, "first picture");
    // Patches at the edges, a line down and one across, single pixels; (15, 15) alone is a
    // rectangle whose window pixels a server's centre sampling puts partly beyond its own span
    // (at 912 columns source 15 ends at 45.6, at 684 rows row 15 at 54.7).
    struct Patch {
        int x, y, w, h;
    } patches[] = {{15, 15, 1, 1},  {0, 0, 3, 3},     {317, 197, 3, 3}, {7, 7, 2, 2},    {100, 0, 1, 200},
                   {0, 99, 320, 1}, {41, 60, 30, 17}, {250, 150, 1, 1}, {150, 20, 9, 9}, {71, 31, 1, 1}};
    uint8_t colour = 201;
    for (const Patch& q : patches) {
        for (int y = q.y; y < q.y + q.h; y++)
            for (int x = q.x; x < q.x + q.w; x++) p.pixels[y * 320 + x] = colour;
        colour++;
        ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    }
    expect_shown(p, "after the patches");
    expect_as_fresh(p);
}

// Pictures one after another without a pause: the server may still be
// reading one while the next is written. Whatever it showed between, the
// window ends as the last picture drawn afresh.
TEST_P(PresenterOnX, PicturesInQuickSuccessionEndAsTheLast)
{
    Picture p = pattern();
    ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    for (int i = 0; i < 60; i++) {
        for (int y = 50; y < 70; y++)  // a block moving right
            for (int x = 10 + 2 * i; x < 18 + 2 * i; x++) p.pixels[y * 320 + x] = (uint8_t)(210 + i % 3);
        p.pixels[120 * 320 + 200] = i % 2 ? 220 : 221;                       // back and forth
        if (i % 2 == 0) p.pixels[121 * 320 + 201] = (uint8_t)(222 + i % 4);  // every other picture
        for (int x = 0; x < 320; x++) p.pixels[180 * 320 + x] = (uint8_t)((x + i) % 200);
        if (i == 30) p.dac[5 * 3] ^= 1;  // new colours: everything
        ASSERT_TRUE(presenter_->present(p.screen())) << presenter_->failure();
    }
    expect_shown(p, "after sixty pictures");
    expect_as_fresh(p);
}

INSTANTIATE_TEST_SUITE_P(EachPath, PresenterOnX,
                         ::testing::Values(PresentPath::surface, PresentPath::renderer, PresentPath::x11),
                         [](const auto& info) {
                             switch (info.param) {
                             case PresentPath::surface: return "surface";
                             case PresentPath::renderer: return "renderer";
                             default: return "x11";
                             }
                         });

}  // namespace

// Without a GPU the program's own choice is X11 shared memory at every size
// (the cheapest as measured); ZELM_PRESENT chooses by hand.
TEST(OwnChoice, WithoutAGpuX11SharedMemoryElseByHand)
{
    if (!ZELM_WITH_X11) GTEST_SKIP() << "zelm is built without X11";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("choice", 0, 0, 640, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    struct Case {
        const char* env;  // nullptr: unset
        PresentPath path;
        bool by_hand;
    } cases[] = {{nullptr, PresentPath::x11, false},
                 {"surface", PresentPath::surface, true},
                 {"renderer", PresentPath::renderer, true},
                 {"x11", PresentPath::x11, true},
                 {"nonsense", PresentPath::x11, false}};
    for (const Case& c : cases) {
        if (c.env) setenv("ZELM_PRESENT", c.env, 1);
        else unsetenv("ZELM_PRESENT");
        bool by_hand = !c.by_hand;
        EXPECT_EQ(wanted_present_path(window, &by_hand), c.path) << (c.env ? c.env : "unset");
        EXPECT_EQ(by_hand, c.by_hand) << (c.env ? c.env : "unset");
    }
    unsetenv("ZELM_PRESENT");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
