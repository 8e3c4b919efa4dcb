// Where the encoded packets go: a file, or a stream to a server. Both take
// the encoders' packets in their time bases, stream 0 the picture and 1 the
// sound. Inside the media module only.
#pragma once
#include <memory>
#include <string>

#include "host/record/media_file.h"
#include "host/record/record_settings.h"

struct AVCodecContext;
struct AVPacket;

class PacketOutput {
public:
    virtual ~PacketOutput() = default;
    // The packet stays the caller's; throws RecordError when it cannot be written.
    virtual void write(AVPacket* packet, int stream) = 0;
    // True once after the output lost pictures: the next one should be a key frame.
    virtual bool wants_keyframe() { return false; }
    // Writes what is left and closes.
    virtual void finish() = 0;
    virtual OutputCounts counts() const { return {}; }
};

// FFmpeg's words for an error code.
std::string av_error_text(int code);

// The muxer needs the encoders' parameters, so the encoders are open by now.
// `path` names the file in messages; the bytes go to `written_to`.
std::unique_ptr<PacketOutput> open_file_output(const std::string& path, const std::string& written_to,
                                               const ContainerKind& kind, const AVCodecContext* video,
                                               const AVCodecContext* audio);
// Connects in a thread of its own and never throws once made: a server that
// is not there or goes away is tried again.
std::unique_ptr<PacketOutput> open_stream_output(const std::string& url, const ContainerKind& kind,
                                                 const AVCodecContext* video, const AVCodecContext* audio);
