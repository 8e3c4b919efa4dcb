// Audio files, one or several played one after another as one sound.
// Headless they are read at machine time, as fast as the card asks. In a
// window they are played to the speakers, and the block the speakers get
// goes into the ring the card reads from, so the card records what is heard.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/audio/file_decoder.h"
#include "host/audio/live_feed.h"
#include "host/audio/speakers.h"
#include "host/audio/source_end.h"
#include "host/audio/sources.h"
#include "host/run/shown_text.h"

namespace {

// The files as one sound: each begins with the frame after the last one's
// end, with no gap; several say on standard error as each begins. The next
// file is opened as one begins, so that the join waits for no disk.
class FileChain {
public:
    FileChain(const std::vector<std::string>& paths, SourceEnd& end) : paths_(paths), end_(end)
    {
        // Every file is tried at the start: a bad one is a bad input.
        for (size_t i = 1; i < paths_.size(); i++) {
            auto decoder = open_file_decoder(paths_[i]);
            length_s_ += decoder->length_s();
            all_by_libsndfile_ = all_by_libsndfile_ && decoder->by_libsndfile();
        }
        current_ = open_file_decoder(paths_[0]);
        length_s_ += current_->length_s();
        all_by_libsndfile_ = all_by_libsndfile_ && current_->by_libsndfile();
        description_ = paths_.size() == 1 ? current_->describe()
                                          : std::to_string(paths_.size()) + " files, from " + current_->describe();
    }

    // Up to `frames`; fewer once the last file has ended.
    size_t read(float* stereo, size_t frames)
    {
        size_t made = 0;
        while (made < frames && current_) {
            if (!begun_) begin();
            made += current_->read(stereo + made * 2, frames - made);
            if (made < frames) next();
        }
        return made;
    }
    const std::string& describe() const { return description_; }
    double length_s() const { return length_s_; }
    const std::vector<std::string>& paths() const { return paths_; }
    bool all_by_libsndfile() const { return all_by_libsndfile_; }

private:
    void begin()
    {
        begun_ = true;
        if (paths_.size() > 1)
            say_line("zelm: playing " + std::to_string(at_ + 1) + " of " + std::to_string(paths_.size()) + ": " +
                     shown(paths_[at_]));
        if (at_ + 1 < paths_.size()) {
            try {
                next_ = open_file_decoder(paths_[at_ + 1]);
            } catch (const AudioSourceError& e) {
                next_error_ = e.what();
            }
        }
    }

    void next()
    {
        std::string why = current_->failure();
        if (at_ + 1 == paths_.size()) {
            current_.reset();
            if (why.empty()) end_.ended("end of file");
            else end_.failed(why);
            return;
        }
        if (!why.empty())
            say_line("zelm: input " + shown(paths_[at_]) + " failed: " + why + ", going on with the next");
        at_++;
        current_ = std::move(next_);
        begun_ = false;
        if (!current_) {
            // Gone or spoilt since the start: the one after it follows.
            say_line("zelm: " + next_error_ + ", going on with the next");
            if (at_ + 1 == paths_.size()) {
                end_.failed(next_error_);
                return;
            }
            current_ = open_next_now();
        }
    }

    std::unique_ptr<FileDecoder> open_next_now()
    {
        for (at_++; at_ < paths_.size(); at_++) {
            try {
                return open_file_decoder(paths_[at_]);
            } catch (const AudioSourceError& e) {
                say_line(std::string("zelm: ") + e.what() +
                         (at_ + 1 < paths_.size() ? ", going on with the next" : ""));
            }
        }
        end_.failed("no file left that can be read");
        return nullptr;
    }


    std::vector<std::string> paths_;
    SourceEnd& end_;
    size_t at_ = 0;
    bool begun_ = false;
    std::unique_ptr<FileDecoder> current_, next_;
    std::string next_error_;
    std::string description_;
    double length_s_ = 0;
    bool all_by_libsndfile_ = true;
};

// Read at machine time.
class FileSource : public AudioSource {
public:
    explicit FileSource(const std::vector<std::string>& paths) : end_(paths.back()), chain_(paths, end_) {}

    size_t read(float* stereo, size_t frames) override
    {
        size_t made = chain_.read(stereo, frames);
        finished_ = finished_ || made < frames;
        return end_.silence_after(stereo, made, frames);
    }
    bool live() const override { return false; }
    std::string describe() const override { return chain_.describe(); }
    bool finished() const override { return finished_; }
    std::optional<FilesInStep> files_read_in_step() const override
    {
        return FilesInStep{chain_.paths(), chain_.length_s(), chain_.all_by_libsndfile()};
    }

private:
    SourceEnd end_;
    FileChain chain_;
    bool finished_ = false;
};

// Played to the speakers; the card reads what they were given.
class PlayedFileSource : public AudioSource {
public:
    explicit PlayedFileSource(const std::vector<std::string>& paths)
        : end_(paths.back()),
          chain_(paths, end_),
          speakers_([this](float* stereo, size_t frames) { return end_.happened() ? 0 : chain_.read(stereo, frames); })
    {}

    bool open_speakers(std::string& why) { return speakers_.open(why); }
    void start() override { speakers_.start(); }
    size_t read(float* stereo, size_t frames) override { return read_live(speakers_.heard(), end_, stereo, frames); }
    bool live() const override { return false; }
    std::string describe() const override { return chain_.describe() + ", played"; }
    uint64_t underruns() const override { return speakers_.heard().underruns(); }
    uint64_t overruns() const override { return speakers_.heard().overruns(); }
    std::optional<FeedFigures> feed_figures() const override { return speakers_.heard().figures(); }

private:
    SourceEnd end_;
    FileChain chain_;
    Speakers speakers_;
};

}  // namespace

std::unique_ptr<AudioSource> make_file_source(const std::vector<std::string>& paths, bool play)
{
    if (play) {
        auto played = std::make_unique<PlayedFileSource>(paths);
        std::string why;
        if (played->open_speakers(why)) return played;
        std::fprintf(stderr, "zelm: cannot play %s (%s), reading it without sound\n",
                     paths.size() == 1 ? shown(paths[0]).c_str() : "the files", why.c_str());
    }
    return std::make_unique<FileSource>(paths);
}
