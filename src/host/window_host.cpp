#include "host/window_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/headless_host.h"
#include "platform/keyboard.h"

namespace {

bool sdl_video_started = false;

// Without a display the picture has nowhere to go: a clear end, not a blind run.
[[noreturn]] void window_failed(const char* why)
{
    std::fprintf(stderr, "zelm: cannot open a window: %s (--headless runs without one)\n", why);
    std::exit(2);
}

bool start_sdl_video()
{
    if (sdl_video_started) return true;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        window_failed(SDL_GetError());
        return false;
    }
    sdl_video_started = true;
    // SDL falls back to drawing nowhere when no display answers.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !std::getenv("SDL_VIDEODRIVER"))
        window_failed("no display answers (DISPLAY or WAYLAND_DISPLAY)");
    return true;
}


}  // namespace

bool renderer_is_hardware()
{
    const char* choice = std::getenv("ZELM_PRESENT");
    if (choice && std::string(choice) == "surface") return false;
    if (choice && std::string(choice) == "renderer") return true;
    SDL_Window* probe = SDL_CreateWindow("zelm", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!probe) return false;
    bool hardware = false;
    if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        std::string name = info.name ? info.name : "";
        if (name.rfind("opengl", 0) == 0) {
            using GetString = const unsigned char* (*)(unsigned);
            auto get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
            const unsigned GL_RENDERER_ENUM = 0x1F01;
            const unsigned char* gl = get_string ? get_string(GL_RENDERER_ENUM) : nullptr;
            std::string renderer = gl ? (const char*)gl : "";
            hardware = !renderer.empty() && renderer.find("llvmpipe") == std::string::npos &&
                       renderer.find("softpipe") == std::string::npos &&
                       renderer.find("Software") == std::string::npos;
        } else if (name != "software") {
            hardware = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
        }
        SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(probe);
    return hardware;
}

WindowHost::WindowHost(PassRecorder& recorder, const WindowSettings& settings)
    : recorder_(recorder), settings_(settings)
{
}

WindowHost::~WindowHost()
{
    close_window();
    terminal_.restore();
    if (sdl_video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        sdl_video_started = false;
    }
}

uint64_t WindowHost::monotonic_us() { return host_monotonic_us(); }
void WindowHost::sleep_us(uint64_t microseconds) { host_sleep_us(microseconds); }
uint32_t WindowHost::calendar_start() { return (uint32_t)std::time(nullptr); }

bool WindowHost::keyboard_can_answer()
{
    return (window_ != nullptr && !closed_by_user_) || terminal_.available() || recorder_.holding_keys();
}

void WindowHost::video_mode_changed(uint8_t mode, const Screen& previous)
{
    recorder_.video_mode_changed(mode, previous);
    if (mode == 0x13) open_window();
    else close_window();
}

void WindowHost::open_window()
{
    if (window_ || closed_by_user_ || !start_sdl_video()) return;
    bool hardware = renderer_is_hardware();
    int w = (int)(320 * settings_.scale), h = (int)(240 * settings_.scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("ZELM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        window_failed(SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    if (hardware) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_) {
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
            texture_pixels_.assign(64000, 0);
        }
    }
    const char* choice = std::getenv("ZELM_PRESENT");
    if (!renderer_ && !(choice && std::string(choice) == "surface")) presenter_ = X11Presenter::create(window_);
    full_redraw_ = true;
    layout();
}

void WindowHost::close_window()
{
    presenter_.reset();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

// The picture keeps the 4:3 shape of the CRT, with a border of about a
// fortieth of the screen on each side in the overscan colour.
void WindowHost::layout()
{
    if (!window_) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    int inner_w = w - 2 * (w / 40), inner_h = h - 2 * (h / 40);
    int pw = inner_w, ph = inner_w * 3 / 4;
    if (ph > inner_h) {
        ph = inner_h;
        pw = inner_h * 4 / 3;
    }
    if (pw < 1) pw = 1;
    if (ph < 1) ph = 1;
    picture_ = {(w - pw) / 2, (h - ph) / 2, pw, ph};
    // Source column x covers window columns x*pw/320 up to (x+1)*pw/320.
    for (int x = 0; x < 320; x++) repeat_[x] = (x + 1) * pw / 320 - x * pw / 320;
    wide_ = pw >= 640 && pw <= 960;  // every source column covers two or three window columns
    for (int y = 0; y <= 200; y++) row_start_[y] = y * ph / 200;
    full_redraw_ = true;
    if (presenter_ && !presenter_->layout(w, h, picture_)) presenter_.reset();
}

void WindowHost::present(const Screen& screen)
{
    if (!window_ || closed_by_user_) return;
    if (presenter_) presenter_->present(screen);
    else if (renderer_) draw_renderer(screen);
    else draw_surface(screen);
}

void WindowHost::draw_renderer(const Screen& screen)
{
    if (!full_redraw_ && std::memcmp(last_pixels_.data(), screen.pixels, 64000) == 0 &&
        std::memcmp(last_dac_.data(), screen.dac, 768) == 0 && last_overscan_ == screen.overscan &&
        last_enabled_ == screen.enabled)
        return;
    std::memcpy(last_pixels_.data(), screen.pixels, 64000);
    std::memcpy(last_dac_.data(), screen.dac, 768);
    last_overscan_ = screen.overscan;
    last_enabled_ = screen.enabled;
    full_redraw_ = false;
    uint32_t lut[256];
    for (int i = 0; i < 256; i++)
        lut[i] = screen.enabled ? (uint32_t)shown_level(screen.dac[i * 3]) << 16 | (uint32_t)shown_level(screen.dac[i * 3 + 1]) << 8 |
                                      shown_level(screen.dac[i * 3 + 2])
                                : 0;
    for (int i = 0; i < 64000; i++) texture_pixels_[i] = lut[screen.pixels[i]];
    SDL_UpdateTexture(texture_, nullptr, texture_pixels_.data(), 320 * 4);
    const uint8_t* border = screen.dac + screen.overscan * 3;
    if (screen.enabled) SDL_SetRenderDrawColor(renderer_, shown_level(border[0]), shown_level(border[1]), shown_level(border[2]), 255);
    else SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture_);
    SDL_RenderPresent(renderer_);
}

// Converts each changed source row once, straight into the first window row
// it covers, and copies that to the other rows it covers; only the changed
// bands go to the screen.
void WindowHost::draw_surface(const Screen& screen)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    if (surface->w < picture_.x + picture_.w || surface->h < picture_.y + picture_.h) {
        layout();
        if (surface->w < picture_.x + picture_.w || surface->h < picture_.y + picture_.h) return;
    }
    uint32_t lut[256];
    uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (int i = 0; i < 256; i++)
        lut[i] = screen.enabled ? SDL_MapRGB(surface->format, shown_level(screen.dac[i * 3]), shown_level(screen.dac[i * 3 + 1]),
                                             shown_level(screen.dac[i * 3 + 2]))
                                : black;
    bool palette_changed = std::memcmp(last_dac_.data(), screen.dac, 768) != 0 || last_enabled_ != screen.enabled;
    bool all = full_redraw_ || palette_changed || last_overscan_ != screen.overscan;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    if (all) SDL_FillRect(surface, nullptr, lut[screen.overscan]);
    rects_.clear();
    int band_start = -1;
    bool spare_column = picture_.x + picture_.w < surface->w;
    for (int sy = 0; sy < 200; sy++) {
        int y0 = row_start_[sy], rows = row_start_[sy + 1] - y0;
        bool dirty = all || std::memcmp(last_pixels_.data() + sy * 320, screen.pixels + sy * 320, 320) != 0;
        if (dirty && rows > 0) {
            auto* first = reinterpret_cast<uint32_t*>(base + (size_t)(picture_.y + y0) * surface->pitch) + picture_.x;
            const uint8_t* src = screen.pixels + sy * 320;
            uint32_t* d = first;
            if (wide_ && spare_column) {
                // Up to three columns a pixel: three stores, then step by the real count;
                // the one column of overrun lands in the border and is put back.
                for (int x = 0; x < 320; x++) {
                    uint32_t v = lut[src[x]];
                    d[0] = v;
                    d[1] = v;
                    d[2] = v;
                    d += repeat_[x];
                }
                *d = lut[screen.overscan];
            } else {
                for (int x = 0; x < 320; x++) {
                    uint32_t v = lut[src[x]];
                    for (int k = repeat_[x]; k > 0; k--) *d++ = v;
                }
            }
            for (int r = 1; r < rows; r++)
                std::memcpy(reinterpret_cast<uint8_t*>(first) + (size_t)r * surface->pitch, first, (size_t)picture_.w * 4);
            if (band_start < 0) band_start = y0;
        } else if (!dirty && band_start >= 0) {
            rects_.push_back({picture_.x, picture_.y + band_start, picture_.w, y0 - band_start});
            band_start = -1;
        }
    }
    if (band_start >= 0) rects_.push_back({picture_.x, picture_.y + band_start, picture_.w, picture_.h - band_start});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (all) SDL_UpdateWindowSurface(window_);
    else if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), (int)rects_.size());
    std::memcpy(last_pixels_.data(), screen.pixels, 64000);
    std::memcpy(last_dac_.data(), screen.dac, 768);
    last_overscan_ = screen.overscan;
    last_enabled_ = screen.enabled;
    full_redraw_ = false;
}

void WindowHost::toggle_fullscreen()
{
    if (!window_) return;
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    layout();
}

void WindowHost::handle_key(const SDL_KeyboardEvent& key, Keyboard& keyboard)
{
    SDL_Keycode k = key.keysym.sym;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER)) {
        if (!key.repeat) toggle_fullscreen();
        return;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        static const uint8_t plain[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
        static const uint8_t with_alt[12] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};
        int n = k - SDLK_F1;
        keyboard.push_extended(alt ? with_alt[n] : plain[n]);
        return;
    }
    switch (k) {
    case SDLK_ESCAPE: keyboard.push(27, 0x01); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: keyboard.push(13, 0x1C); return;
    case SDLK_BACKSPACE: keyboard.push(8, 0x0E); return;
    case SDLK_TAB: keyboard.push(9, 0x0F); return;
    default: break;
    }
    // Printable characters arrive as text input, with their case.
}

void WindowHost::pump(Keyboard& keyboard)
{
    recorder_.pump(keyboard);
    if (!window_) {
        terminal_.pump(keyboard);
        if (closed_by_user_ && !keyboard.has_key()) keyboard.push(27, 0x01);
        if (!sdl_video_started) return;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            closed_by_user_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_by_user_ = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) layout();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                full_redraw_ = true;
                if (presenter_) presenter_->redraw_all();
            }
            break;
        case SDL_KEYDOWN:
            handle_key(e.key, keyboard);
            break;
        case SDL_TEXTINPUT: {
            const unsigned char* t = (const unsigned char*)e.text.text;
            if (t[0] >= 32 && t[0] < 127 && t[1] == 0 && !(SDL_GetModState() & KMOD_ALT)) keyboard.push(t[0], 0);
            break;
        }
        default: break;
        }
    }
    if (closed_by_user_) {
        // Closing the window acts as Escape, for as long as the program runs.
        if (window_) close_window();
        if (!keyboard.has_key()) keyboard.push(27, 0x01);
    }
}
