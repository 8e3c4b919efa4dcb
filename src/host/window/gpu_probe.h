// Whether a window's display draws on a GPU, asked of the window system and
// the kernel without loading OpenGL: a context made only to ask would load
// Mesa for the whole run, and where there is no GPU its rasteriser starts a
// thread a core.
#pragma once
#include <SDL.h>

bool window_has_gpu(SDL_Window* window);

// The X server's part of the answer (false in a build without X11).
bool x11_server_draws_on_gpu(SDL_Window* window);
