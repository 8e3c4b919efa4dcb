// The video file for programs that link FFmpeg themselves (the tests).
#include "host/record/media_file.h"

extern "C" MediaFile* zelm_open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio);

std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio)
{
    return std::unique_ptr<MediaFile>(zelm_open_media_file(path, video, audio));
}
