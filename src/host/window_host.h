// The SDL2 window: mode 13h opens it, mode 03h closes it; the picture at the
// 4:3 shape of a CRT inside a border of the overscan colour; keys into the BIOS
// buffer; closing the window acts as Escape; Alt+Enter toggles full screen.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/pass_recorder.h"
#include "host/terminal_keys.h"
#include "host/x11_presenter.h"
#include "host/x11_window_watch.h"
#include "platform/host.h"

// Says how to leave and how to go full screen (F11 is the system's).
inline constexpr const char* window_title = "ZELM - Esc quits, Alt+Enter full screen";

struct WindowSettings {
    unsigned scale = 3;  // window of scale x (320 x 240)
    bool fullscreen = false;
};

class WindowHost : public Host {
public:
    WindowHost(PassRecorder& recorder, const WindowSettings& settings);
    ~WindowHost() override;
    bool real_time() const override { return true; }
    uint64_t monotonic_us() override;
    void sleep_us(uint64_t microseconds) override;
    uint32_t calendar_start() override;
    void video_mode_changed(uint8_t mode, const Screen& previous) override;
    void present(const Screen& screen) override;
    void pump(Keyboard& keyboard) override;
    bool keyboard_can_answer() override;
    void loop_started(Keyboard& keyboard) override { recorder_.loop_started(keyboard); }
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        recorder_.pass_ended(pass, screen, keyboard);
    }
    void restore_terminal() { terminal_.restore(); }
    bool uses_renderer() const { return renderer_ != nullptr; }

private:
    void open_window();
    void close_window();
    void layout();
    void draw_surface(const Screen& screen);
    void draw_renderer(const Screen& screen);
    void toggle_fullscreen();
    void handle_key(const SDL_KeyboardEvent& key, Keyboard& keyboard);

    PassRecorder& recorder_;
    WindowSettings settings_;
    TerminalKeys terminal_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<X11Presenter> presenter_;
    std::unique_ptr<X11WindowWatch> watch_;
    bool closed_by_user_ = false;
    bool full_redraw_ = true;
    SDL_Rect picture_{};
    std::array<int, 320> repeat_{};               // window columns a source column covers
    std::array<int, 201> row_start_{};            // first window row of a source row
    std::vector<SDL_Rect> rects_;
    bool wide_ = false;
    std::array<uint8_t, 64000> last_pixels_{};
    std::array<uint8_t, 768> last_dac_{};
    uint8_t last_overscan_ = 0;
    bool last_enabled_ = true;
    std::vector<uint32_t> texture_pixels_;
};

// Probes whether the renderer SDL would use runs on a GPU; software OpenGL
// and SDL's software renderer present cheaper through the window surface.
bool renderer_is_hardware();
