// The program's way to FFmpeg's libraries, for the video file and for the
// sound of files and streams libsndfile does not read: they live in a module
// beside the program (or in its library folder once installed), loaded with
// the first recording or such input, so every other run stays small.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/media_decoder.h"
#include "host/record/media_file.h"
#include "host/record/record_settings.h"

namespace {

struct Module {
    void* handle = nullptr;
    std::string why;  // when it could not be loaded
};

const Module& module()
{
    static std::mutex mutex;
    static Module loaded;
    std::lock_guard lock(mutex);
    if (loaded.handle) return loaded;
    std::error_code ec;
    std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    std::vector<std::filesystem::path> places = {here / ZELM_MEDIA_MODULE,
                                                 here / ZELM_MODULE_DIR_FROM_BIN / ZELM_MEDIA_MODULE};
    loaded.why.clear();
    for (auto& place : places) {
        if (!std::filesystem::exists(place, ec)) continue;
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.why = dlerror();
            continue;
        }
        if (dlsym(handle, "zelm_open_media_file") && dlsym(handle, "zelm_open_media_decoder")) {
            loaded.handle = handle;
            return loaded;
        }
        loaded.why = place.string() + " is not this zelm's";
    }
    if (loaded.why.empty())
        loaded.why = ZELM_MEDIA_MODULE " is neither in " + here.string() + " nor in " +
                     places[1].parent_path().lexically_normal().string() +
                     "; copy " ZELM_MEDIA_MODULE
                     " from the build folder beside the program, or install zelm (cmake --install)";
    return loaded;
}

// The module's function `name`, or nullptr with the reason in `why`.
template <typename Function>
Function entry(const char* name, std::string& why)
{
    const Module& m = module();
    if (!m.handle) {
        why = m.why;
        return nullptr;
    }
    return reinterpret_cast<Function>(dlsym(m.handle, name));
}

}  // namespace

std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to)
{
    using Open = MediaFile* (*)(const std::string&, const VideoFormat&, const AudioFormat&, const std::string&);
    std::string why;
    auto open = entry<Open>("zelm_open_media_file", why);
    if (!open) throw RecordError("cannot record: " + why);
    return std::unique_ptr<MediaFile>(open(path, video, audio, written_to));
}

std::unique_ptr<MediaDecoder> open_media_decoder(const std::string& path, const std::atomic<bool>* stop)
{
    using Open = MediaDecoder* (*)(const std::string&, const std::atomic<bool>*);
    std::string why;
    auto open = entry<Open>("zelm_open_media_decoder", why);
    if (!open) throw AudioSourceError(why);
    return std::unique_ptr<MediaDecoder>(open(path, stop));
}
