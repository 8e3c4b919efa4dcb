#include "host/window/gpu_probe.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A GPU's driver gives the kernel a render node we may open.
bool has_render_node()
{
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    return access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

}  // namespace

bool window_has_gpu(SDL_Window* window)
{
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::string(software) != "0") return false;
    if (!has_render_node()) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    switch (info.subsystem) {
    case SDL_SYSWM_X11: return x11_server_draws_on_gpu(window);
    case SDL_SYSWM_WAYLAND: return true;  // the compositor shares the render node's GPU
    default: return false;
    }
}
