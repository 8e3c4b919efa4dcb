// The SDL2 window: mode 13h opens it, mode 03h closes it; the picture at the
// 4:3 shape of a CRT inside a border of the overscan colour; keys into the BIOS
// buffer; closing the window acts as Escape; Alt+Enter toggles full screen;
// Ctrl+Up and Ctrl+Down set the line-in's level.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "host/keys/terminal_keys.h"
#include "host/window/present_pacer.h"
#include "host/window/presenter.h"
#include "host/window/x11_window_watch.h"
#include "platform/host.h"

// Says how to leave and how to go full screen (F11 is the system's).
inline constexpr const char* window_title = "ZELM - Esc quits, Alt+Enter full screen";

struct WindowSettings {
    unsigned scale = 3;  // window of scale x (320 x 240)
    bool fullscreen = false;
    unsigned present_rate_hz = 0;  // 0: the display's refresh
};

class WindowHost : public Host {
public:
    explicit WindowHost(const WindowSettings& settings);
    ~WindowHost() override;
    bool real_time() const override { return true; }
    uint64_t monotonic_us() override;
    void sleep_us(uint64_t microseconds) override;
    uint32_t calendar_start() override;
    // Mode 13h opens the window; a window that cannot be opened ends the run with exit code 2.
    HostStatus video_mode_changed(uint8_t mode, const Screen& previous) override;
    void present(const Screen& screen) override;
    HostStatus pump(Keyboard& keyboard) override;
    bool keyboard_can_answer() override;
    void restore_terminal() { terminal_.restore(); }
    // The display's server went away during the run (said on stderr).
    bool display_lost() const { return display_lost_; }
    // For --stats: the pictures presented, how many a second, and the most.
    void print_stats(std::FILE* out) const;
    // Ctrl+Up and Ctrl+Down: the line-in's level one step (+1, -1) up or down.
    void on_level_keys(std::function<void(int steps)> step) { level_keys_ = std::move(step); }

private:
    bool open_window();  // false: it cannot, and the user has been told why
    void close_window();
    void layout();
    void fall_back(const char* why);
    void toggle_fullscreen();
    // Full screen by the window's own size, where no window manager acts.
    void fill_screen(bool fill);
    // The display the window is on sets how often it presents.
    void follow_display();
    void handle_key(const SDL_KeyboardEvent& key, Keyboard& keyboard);
    // Whether SDL's event pump is worth running now.
    bool sdl_events_due();

    WindowSettings settings_;
    TerminalKeys terminal_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<X11WindowWatch> watch_;
    PresentPacer pacer_;
    bool filling_screen_ = false, fullscreen_due_ = false;
    SDL_Rect windowed_{};
    bool closed_by_user_ = false;
    bool display_lost_ = false;
    std::function<void(int)> level_keys_;
    static constexpr int pumps_between_full = 8;
    int quiet_pumps_ = 0;
};

// The path to present by: ZELM_PRESENT=surface|renderer|x11 by hand, else a
// GPU's renderer, else X11 shared memory (the window surface where there is none).
PresentPath wanted_present_path(SDL_Window* window, bool* by_hand);
