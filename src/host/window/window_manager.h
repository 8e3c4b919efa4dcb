// Whether anybody acts on a window's wish for full screen. On X11 without a
// window manager (an X server alone, a kiosk) nobody does: SDL only asks one,
// and takes the screen's size for granted, so the window must resize itself.
#pragma once
#include <SDL.h>

bool window_manager_missing(SDL_Window* window);
