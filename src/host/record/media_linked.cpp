// The video file for programs that link FFmpeg themselves (the tests).
#include "host/record/media_file.h"

extern "C" MediaFile* zelm_open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to);

std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to)
{
    return std::unique_ptr<MediaFile>(zelm_open_media_file(path, video, audio, written_to));
}
