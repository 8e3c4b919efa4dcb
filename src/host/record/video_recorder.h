// --record: the display as a monitor sees it, every refresh in machine time,
// with the line-in's sound placed by machine time, streamed to a file or a
// server as the run goes. The recording starts at the first refresh in
// graphics mode (with skip_intro: the first once the frame loop has begun)
// and ends when the program leaves it (or at finish()). A file is written as
// a part beside its name and takes the name when the recording ends; a run
// that recorded nothing leaves a file of that name as it was.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/record/encoder_thread.h"
#include "host/record/part_file.h"
#include "host/record/progress_line.h"
#include "host/record/record_settings.h"
#include "host/record/refresh_sampler.h"
#include "host/record/sound_track.h"
#include "platform/host.h"

class VideoRecorder {
public:
    // Opens the file or starts the stream; throws RecordError. In real time
    // the encoder never holds the system up: pictures it has no room for are
    // repeated ones.
    VideoRecorder(const RecordTarget& target, std::unique_ptr<TrackSamples> samples, bool real_time);
    ~VideoRecorder();

    // Whether the card is taking frames from its line-in now.
    void set_line_in_running(std::function<bool()> running) { line_in_running_ = std::move(running); }
    SoundTrack& track() { return track_; }

    void refresh(uint64_t time_us, const Screen& screen);
    void mode_changed(uint8_t mode);
    // The intro is over.
    void loop_started();
    // Ends the recording; the encoder closes the file on its own thread, so
    // that the run (and a live input's ring) is not held up meanwhile.
    void stop();
    // stop(), and waits until the file is closed; what was recorded plays to the end.
    void finish();
    bool recording() const { return started_ && !done_; }
    // The file could not be written (said on standard error once).
    bool failed() const { return failed_; }
    uint64_t frames() const { return frames_; }
    uint64_t repeated() const { return repeated_; }
    void print_stats(std::FILE* out) const;

private:
    void hand_over_sound();
    void check_encoder();

    RecordTarget target_;
    PartFile part_;
    RefreshSampler sampler_;
    SoundTrack track_;
    std::unique_ptr<EncoderThread> encoder_;
    std::function<bool()> line_in_running_;
    ProgressLine progress_;
    bool started_ = false, done_ = false, failed_ = false, loop_started_ = false;
    uint64_t origin_us_ = 0, last_refresh_us_ = 0;
    int64_t video_end_ = 0;  // frame numbers given out so far
    uint64_t frames_ = 0, repeated_ = 0;
    OutputCounts counts_;  // taken when the encoder ends
};
