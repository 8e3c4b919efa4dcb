// The program's way to the video file: FFmpeg's libraries live in a module
// beside the program (or in its library folder once installed), loaded with
// the first recording, so every other run stays small.
#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "host/record/media_file.h"
#include "host/record/record_settings.h"

namespace {

using OpenMediaFile = MediaFile* (*)(const std::string&, const VideoFormat&, const AudioFormat&, const std::string&);

OpenMediaFile load_module()
{
    static OpenMediaFile open = nullptr;
    if (open) return open;
    std::error_code ec;
    std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    std::vector<std::filesystem::path> places = {here / ZELM_MEDIA_MODULE,
                                                 here / ZELM_MODULE_DIR_FROM_BIN / ZELM_MEDIA_MODULE};
    std::string why;
    for (auto& place : places) {
        if (!std::filesystem::exists(place, ec)) continue;
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        open = reinterpret_cast<OpenMediaFile>(dlsym(module, "zelm_open_media_file"));
        if (open) return open;
        why = place.string() + " is not zelm's";
    }
    if (why.empty()) why = "no " ZELM_MEDIA_MODULE " beside " + here.string();
    throw RecordError("cannot record: " + why);
}

}  // namespace

std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to)
{
    return std::unique_ptr<MediaFile>(load_module()(path, video, audio, written_to));
}
