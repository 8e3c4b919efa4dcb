/*
 * Records the display and the line-in's sound into one file or stream. Each refresh() brings the
 * sound up to that moment, hands it to the encoder thread, then gives the picture the frame
 * numbers now due. Times count from the first recorded refresh. stop() cuts the sound to the last
 * frame and closes the encoder; finish() waits for it and gives the file its name. An encoder
 * failure sets done_, after which refreshes do nothing.
 */
#include "host/record/video_recorder.h"

#include "host/run/shown_text.h"
#include "platform/vga.h"

namespace {

std::unique_ptr<MediaFile> open_file(const RecordTarget& target, const PartFile& part, const RefreshSampler& sampler,
                                     const SoundTrack& track)
{
    VideoFormat video;
    video.width = target.width;
    video.height = target.height;
    video.tick_num = sampler.tick_num();
    video.tick_den = sampler.tick_den();
    // A key frame (and an mp4 fragment) every two seconds or so.
    video.keyframe_every = 2 * sampler.tick_den() / sampler.tick_num();
    video.bitrate_kbps = target.bitrate_kbps;
    AudioFormat audio;
    audio.rate = track.rate();
    audio.channels = track.channels();
    audio.starts_with_sound = target.skip_intro;
    return open_media_file(target.path, video, audio, part.path());
}

// A stream has no part; a name that says no container makes none.
std::string part_for(const RecordTarget& target)
{
    if (target.stream) return "";
    container_for(target.path);
    return target.path;
}

}  // namespace

// Members are built in the order the class declares them: part, sampler and track must come before
// the encoder, because open_file() reads all three, and the progress line needs the track's
// length.
VideoRecorder::VideoRecorder(const RecordTarget& target, std::unique_ptr<TrackSamples> samples, bool real_time)
    : target_(target),
      part_(part_for(target)),
      sampler_(target.fps),
      track_(std::move(samples)),
      encoder_(std::make_unique<EncoderThread>(open_file(target, part_, sampler_, track_), target.width, target.height,
                                               track_.channels(), !real_time,
                                               target.stream ? sampler_.frames_a_second() : 0)),
      progress_(stderr, track_.samples().length_s())
{}

VideoRecorder::~VideoRecorder() { finish(); }

void VideoRecorder::refresh(uint64_t time_us, const Screen& screen)
{
    if (done_) return;
    if (!started_) {
        // Waits for mode 0x13, the 320x200 graphics mode, and with skip_intro for loop_started()
        // as well.
        if (screen.mode != 0x13 || (target_.skip_intro && !loop_started_)) return;
        started_ = true;
        origin_us_ = time_us;
        // With skip_intro the track may already have been started by loop_started().
        if (!track_.started()) track_.start(time_us);
    }
    last_refresh_us_ = time_us;
    // While the line-in stands still no samples arrive to fill the time, so the track is told how
    // far the clock has gone. With no check set, the line-in counts as standing still; calling an
    // empty std::function would throw.
    if (!line_in_running_ || !line_in_running_()) track_.idle_until(time_us);
    hand_over_sound();
    RefreshSampler::Span span = sampler_.frames_for((time_us - origin_us_) / VgaDevice::frame_us);
    if (span.count > 0) {
        // A picture the encoder does not take still uses up its frame numbers, so video_end_ moves
        // on either way and later pictures keep their times. A span with first 10 and count 2
        // moves it to 12.
        if (encoder_->add_picture(screen, span.first, span.count)) frames_ += span.count;
        else repeated_ += span.count;
        video_end_ = span.first + span.count;
    }
    check_encoder();
    progress_.update(track_.samples().position_s(), (double)(time_us - origin_us_) / 1e6);
}

void VideoRecorder::loop_started()
{
    loop_started_ = true;
    // The card starts taking the song as the loop begins, less than a refresh
    // before the first picture after the intro: the track starts with the
    // song's first sample, the picture with that refresh.
    if (target_.skip_intro && !started_) track_.start_with_next_sample();
}

void VideoRecorder::mode_changed(uint8_t mode)
{
    // Mode changes before the first recorded refresh end nothing.
    if (started_ && mode != 0x13) stop();
}

void VideoRecorder::hand_over_sound()
{
    // A statement of its own fixes the order: as two arguments of one call, take_stretch() and
    // take() could run either way round.
    SoundStretch stretch = track_.take_stretch();
    encoder_->add_sound(track_.take(), stretch);
}

void VideoRecorder::check_encoder()
{
    // failed_ lets the message out once, though this is called after every refresh and again while
    // ending.
    if (failed_ || !encoder_->failed()) return;
    failed_ = done_ = true;
    progress_.done();
    long s = (long)((last_refresh_us_ - origin_us_) / 1000000);
    std::fprintf(stderr, "zelm: %s; the recording stops at %ld:%02ld (the file plays up to there)\n",
                 shown(encoder_->error()).c_str(), s / 60, s % 60);
    std::fflush(stderr);
}

void VideoRecorder::stop()
{
    if (!encoder_ || done_) return;
    if (started_) {
        // The sound ends with the last frame.
        track_.end_at(origin_us_ + sampler_.frame_start_us(video_end_));
        hand_over_sound();
    }
    done_ = true;
    progress_.update(track_.samples().position_s(), (double)(last_refresh_us_ - origin_us_) / 1e6, true);
    progress_.done();
    encoder_->close();
    check_encoder();
}

void VideoRecorder::finish()
{
    if (!encoder_) return;
    stop();
    encoder_->finish();
    // Copied before the encoder goes, because print_stats() reads them afterwards.
    counts_ = encoder_->counts();
    // Catches an error that only came up while the file was being closed; the encoder must still
    // exist to be asked.
    check_encoder();
    encoder_.reset();
    // Whatever was recorded plays, up to a full disk too; nothing recorded replaces nothing.
    if (!started_) return;
    if (std::string why = part_.put_in_place(); !why.empty()) {
        std::fprintf(stderr, "zelm: cannot name the recording %s: %s\n", shown(target_.path).c_str(),
                     shown(why).c_str());
        failed_ = true;
    }
}

void VideoRecorder::print_stats(std::FILE* out) const
{
    std::fprintf(out, "stats: recorded frames %llu, repeated %llu\n", (unsigned long long)frames_,
                 (unsigned long long)repeated_);
    // The stretch is counted in frames: 441 at 44100 Hz print as +10.0 ms.
    std::fprintf(out, "stats: sound held to the clock: %llu stretches, %+.1f ms\n",
                 (unsigned long long)track_.stretches(), (double)track_.stretched() * 1000.0 / track_.rate());
    if (!counts_.stream) return;
    std::fprintf(out, "stats: stream %s: frames sent %llu, dropped %llu, reconnects %llu\n",
                 shown_address(target_.path).c_str(), (unsigned long long)counts_.sent,
                 (unsigned long long)counts_.dropped, (unsigned long long)counts_.reconnects);
}
