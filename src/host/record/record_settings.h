// What --record, --record-size, --record-fps, --record-bitrate and
// --record-skip-intro ask for, and what each file or stream makes of it.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RecordSettings {
    std::vector<std::string> targets;  // files and stream URLs; empty: no recording
    int width = 0, height = 0;         // 0: the target's own default
    unsigned fps = 0;                  // 0: the target's own default
    int bitrate_kbps = 0;              // 0: the target's own default
    bool skip_intro = false;
};

// One file or stream with the defaults of its kind: a file 1600x1200 (each
// pixel 5 by 6) at the display's rate and a constant quality; a stream what
// the platforms take, 1280x960 at 60 frames a second and 6000 kbit/s.
struct RecordTarget {
    std::string path;
    bool stream = false;
    int width = 1600, height = 1200;
    unsigned fps = 0;      // 0: the display's own rate
    int bitrate_kbps = 0;  // 0: a constant quality
    bool skip_intro = false;
};
RecordTarget record_target(const RecordSettings& settings, const std::string& path);

// The container and codecs a file name's extension or a URL's scheme asks for.
struct ContainerKind {
    const char* muxer;
    const char* video_codec;
    const char* audio_codec;
    bool stream = false;
};

// .mp4 and .mkv (H.264; AAC or FLAC), .webm (VP9, Opus), in any case;
// rtmp:// and rtmps:// (flv), srt:// and icecast:// (MPEG-TS), all H.264
// and AAC; throws RecordError for anything else.
ContainerKind container_for(const std::string& path);

// A stream's address as lines may show it: scheme, host and port, without a
// password or the path (which holds a platform's stream key).
std::string shown_address(const std::string& url);

// "WxH", both even (the chroma of yuv420p is halved); throws RecordError.
void parse_record_size(const std::string& text, RecordSettings& settings);
// "6000", "6000k" or "6M" (kbit/s unless M), 100 to 100000 kbit/s; throws RecordError.
int parse_record_bitrate(const std::string& text);
