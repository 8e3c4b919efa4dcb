// A file: FFmpeg's muxer on a file of the disk. mp4 is written in fragments,
// so that a file cut short (a full disk, a kill) still plays up to the last
// whole fragment.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/record/packet_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The muxer writes its first bytes only with the first fragment; a path that
// cannot be written, or a disk that is full, must say so before the run.
void check_room(const std::string& path, const std::string& name)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw RecordError("cannot write " + name + ": " + std::strerror(errno));
    static const std::vector<char> zeros(1 << 16);
    bool written = std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size() && std::fflush(file) == 0;
    int error = errno;
    std::fclose(file);
    if (!written) throw RecordError("cannot write " + name + ": " + std::strerror(error));
}

class FileOutput final : public PacketOutput {
public:
    FileOutput(const std::string& path, const std::string& written_to, const ContainerKind& kind,
               const AVCodecContext* video, const AVCodecContext* audio)
        : path_(path)
    {
        try {
            int r = avformat_alloc_output_context2(&format_, nullptr, kind.muxer, path.c_str());
            if (r < 0) fail("cannot write " + path_, r);
            const AVCodecContext* codecs[2] = {video, audio};
            for (int i = 0; i < 2; i++) {
                AVStream* s = avformat_new_stream(format_, nullptr);
                if (!s) throw RecordError("out of memory for the file's streams");
                avcodec_parameters_from_context(s->codecpar, codecs[i]);
                s->time_base = time_base_[i] = codecs[i]->time_base;
                if (i == 0) s->avg_frame_rate = codecs[i]->framerate;
            }
            // The encoder's priming samples are left out of the track (see the sound encoder).
            format_->streams[1]->codecpar->initial_padding = 0;
            check_room(written_to, path);
            r = avio_open(&format_->pb, written_to.c_str(), AVIO_FLAG_WRITE);
            if (r < 0) fail("cannot write " + path_, r);
            AVDictionary* options = nullptr;
            if (std::strcmp(kind.muxer, "mp4") == 0)
                av_dict_set(&options, "movflags", "frag_keyframe+delay_moov+default_base_moof", 0);
            r = avformat_write_header(format_, &options);
            av_dict_free(&options);
            if (r < 0) fail("cannot write " + path_, r);
            avio_flush(format_->pb);
            if (format_->pb->error < 0) fail("cannot write " + path_, format_->pb->error);
        } catch (...) {
            release();
            throw;
        }
    }

    ~FileOutput() override { release(); }

    void write(AVPacket* packet, int stream) override
    {
        av_packet_rescale_ts(packet, time_base_[stream], format_->streams[stream]->time_base);
        packet->stream_index = stream;
        int r = av_interleaved_write_frame(format_, packet);
        if (r < 0) fail("cannot write " + path_, r);
    }

    void finish() override
    {
        int r = av_write_trailer(format_);
        if (r < 0) fail("cannot write " + path_, r);
        r = avio_closep(&format_->pb);
        if (r < 0) fail("cannot write " + path_, r);
    }

private:
    [[noreturn]] void fail(const std::string& what, int code) { throw RecordError(what + ": " + av_error_text(code)); }

    void release()
    {
        if (format_ && format_->pb) avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVRational time_base_[2] = {};
};

}  // namespace

std::unique_ptr<PacketOutput> open_file_output(const std::string& path, const std::string& written_to,
                                               const ContainerKind& kind, const AVCodecContext* video,
                                               const AVCodecContext* audio)
{
    return std::make_unique<FileOutput>(path, written_to, kind, video, audio);
}
