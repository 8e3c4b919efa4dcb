// FFmpeg's side for programs that link it themselves (the tests).
#include "host/audio/media_decoder.h"
#include "host/record/media_file.h"

// C linkage leaves the parameter types out of the symbol, so a declaration that differs from the
// definition would still link.
extern "C" MediaFile* zelm_open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to);
extern "C" MediaDecoder* zelm_open_media_decoder(const std::string& path, const std::atomic<bool>* stop);

// media_module.cpp defines this function too, so a program links one of the two files, not both.
std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to)
{
    // The entry returns a bare pointer; ownership starts here.
    return std::unique_ptr<MediaFile>(zelm_open_media_file(path, video, audio, written_to));
}

std::unique_ptr<MediaDecoder> open_media_decoder(const std::string& path, const std::atomic<bool>* stop)
{
    return std::unique_ptr<MediaDecoder>(zelm_open_media_decoder(path, stop));
}
