// Whether a window's display draws on a GPU, asked of the window system and
// the kernel without loading OpenGL: a context made only to ask would load
// Mesa for the whole run, and where there is no GPU its rasteriser starts a
// thread a core.
#pragma once
#include <SDL.h>

bool window_has_gpu(SDL_Window* window);
