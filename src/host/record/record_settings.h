// What --record, --record-size and --record-fps ask for.
#pragma once
#include <stdexcept>
#include <string>

struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RecordSettings {
    std::string path;  // empty: no recording
    int width = 1600;  // each pixel 5 by 6
    int height = 1200;
    unsigned fps = 0;  // 0: the display's own rate
};

// The container and codecs a file name's extension asks for.
struct ContainerKind {
    const char* muxer;
    const char* video_codec;
    const char* audio_codec;
};

// .mp4 and .mkv (H.264; AAC or FLAC), .webm (VP9, Opus), in any case;
// throws RecordError for anything else.
ContainerKind container_for(const std::string& path);

// "WxH", both even (the chroma of yuv420p is halved); throws RecordError.
void parse_record_size(const std::string& text, RecordSettings& settings);
