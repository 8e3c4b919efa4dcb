// raw=PATH, raw=-: s16le stereo at 44100 Hz from a file or a pipe, read as
// fast as it delivers: a read waits on the pipe for all the card asks for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/audio/convert.h"
#include "host/audio/pipe_wait.h"
#include "host/audio/source_end.h"
#include "host/audio/sources.h"

namespace {

// Two channels of 16 bits each.
constexpr size_t frame_bytes = 4;

class RawSource : public AudioSource {
public:
    RawSource(int fd, const std::string& name) : fd_(fd), name_(name), end_(name)
    {
        struct stat st {};
        // Whatever is not known to be a regular file counts as a pipe; this only chooses the words
        // for the end.
        pipe_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    }
    ~RawSource() override
    {
        // Descriptor 0 is standard input and is left open.
        if (fd_ > 0) close(fd_);
    }

    // The input may end inside fill with whole frames still held; those are converted before the
    // loop stops, and silence fills the rest.
    size_t read(float* stereo, size_t frames) override
    {
        size_t made = 0;
        while (made < frames && !end_.happened()) {
            size_t want = std::min(frames - made, chunk_frames);
            size_t got = fill(want);
            to_stereo(bytes_.data(), SampleType::s16le, 2, got, stereo + made * 2);
            // Keep the bytes of a frame that is not complete yet.
            std::memmove(bytes_.data(), bytes_.data() + got * frame_bytes, held_ - got * frame_bytes);
            // Bytes are left over only when the input ended inside a frame: with 3 frames wanted
            // and 10 bytes delivered, got is 2 and 2 bytes stay.
            held_ -= got * frame_bytes;
            made += got;
        }
        return end_.silence_after(stereo, made, frames);
    }
    bool live() const override { return false; }
    std::string describe() const override { return name_; }

private:
    static constexpr size_t chunk_frames = 4096;

    // Reads until `want` whole frames are held or the input ends; returns
    // the whole frames held.
    size_t fill(size_t want)
    {
        // Room for the largest want, since read asks for at most chunk_frames at a time.
        bytes_.resize(chunk_frames * frame_bytes);
        // A pipe may hand over less than was asked for, even part of a frame, so this goes on
        // until all of it is there.
        while (held_ < want * frame_bytes) {
            ssize_t n = ::read(fd_, bytes_.data() + held_, want * frame_bytes - held_);
            if (n > 0) {
                held_ += (size_t)n;
            } else if (n == 0) {
                end_.ended(pipe_ ? "the pipe was closed" : "end of file");
                break;
            } else if (errno != EINTR) {
                end_.failed(std::strerror(errno));
                break;
            }
        }
        return std::min(held_ / frame_bytes, want);
    }

    int fd_;
    std::string name_;
    bool pipe_;
    SourceEnd end_;
    std::vector<unsigned char> bytes_;
    size_t held_ = 0;
};

}  // namespace

// The source takes over fd and closes it when destroyed, unless it is 0.
std::unique_ptr<AudioSource> make_raw_source_on(int fd, const std::string& name)
{
    return std::make_unique<RawSource>(fd, name);
}

std::unique_ptr<AudioSource> make_raw_source(const std::string& path)
{
    if (path == "-") {
        if (isatty(0))
            throw AudioSourceError("raw=- reads the samples from standard input, which is a terminal; pipe them in");
        return make_raw_source_on(0, "raw=-");
    }
    int fd = -1;
    {
        // The scope ends the notice as soon as open returns, whether it succeeded or not.
        PipeWaitNotice notice(path);
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) throw AudioSourceError("cannot open raw input " + path + ": " + std::strerror(errno));
    struct stat st {};
    // Opening a folder for reading succeeds and only the reads fail, so it is turned away here. No
    // source owns fd yet, hence the close.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        throw AudioSourceError("cannot open raw input " + path + ": it is a folder");
    }
    return make_raw_source_on(fd, "raw=" + path);
}
