/*
 * Feeds one media file from a worker thread. Callers queue pictures and sound as jobs; run() takes
 * them in order, encodes them with the mutex released and hands the picture buffers back for
 * reuse. The mutex guards the queue, the spare buffers, the picture count and the error text.
 * After an error the queue still drains, but nothing more is written.
 */
#include "host/record/encoder_thread.h"

extern "C" {
#include <libavutil/frame.h>
}

EncoderThread::EncoderThread(std::unique_ptr<MediaFile> file, int width, int height, int channels, bool wait_for_room,
                             unsigned hold_frames)
    : file_(std::move(file)),
      scaler_(width, height),
      channels_(channels),
      wait_for_room_(wait_for_room),
      hold_frames_(hold_frames),
      width_(width),
      height_(height)
{
    // Started last, as run() uses the other members at once.
    thread_ = std::thread([this] { run(); });
}

EncoderThread::~EncoderThread() { finish(); }

AVFrame* EncoderThread::converted_picture(const Screen& screen, AVFrame* frame)
{
    frame = file_->writable_picture(frame);
    scaler_.convert(screen, frame->data, frame->linesize);
    return frame;
}

// False means only that there was no room: a finished or failed recording also answers true.
bool EncoderThread::add_picture(const Screen& screen, int64_t first, unsigned count)
{
    std::unique_ptr<ScreenSnapshot> shot;
    AVFrame* frame = nullptr;
    {
        std::unique_lock lock(mutex_);
        if (finished_ || failed()) return true;
        if (pictures_ >= queued_pictures) {
            if (!wait_for_room_) return false;
            // A failure ends the wait too, or the caller could wait for room in a file that has
            // stopped.
            room_.wait(lock, [this] { return pictures_ < queued_pictures || failed(); });
            if (failed()) return true;
        }
        // The place is taken before the lock is released, because the copy or conversion below
        // runs unlocked; run() gives it back after the job.
        pictures_++;
        if (wait_for_room_ && !spare_frames_.empty()) {
            frame = spare_frames_.back();
            spare_frames_.pop_back();
        } else if (!wait_for_room_ && !spare_.empty()) {
            shot = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    Job job;
    if (wait_for_room_) {
        try {
            job.converted = converted_picture(screen, frame);
        } catch (const RecordError& e) {
            note_error(e.what());
            return true;
        }
    } else {
        if (!shot) shot = std::make_unique<ScreenSnapshot>();
        shot->take(screen);
        job.picture = std::move(shot);
    }
    job.first = first;
    job.count = count;
    push(std::move(job));
    return true;
}

void EncoderThread::add_sound(std::vector<float> samples, SoundStretch stretch)
{
    // A stretch without samples is still queued.
    if (samples.empty() && stretch.over == 0) return;
    Job job;
    job.sound = std::move(samples);
    job.stretch = stretch;
    push(std::move(job));
}

void EncoderThread::push(Job job)
{
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        jobs_.push_back(std::move(job));
    }
    work_.notify_one();
}

void EncoderThread::close()
{
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        Job end;
        end.end = true;
        jobs_.push_back(std::move(end));
        // Set under the same lock that queues the end job, so push() can put nothing behind it.
        finished_ = true;
    }
    work_.notify_one();
}

void EncoderThread::finish()
{
    close();
    // A second call, such as the destructor's after an explicit finish(), stops here.
    if (!thread_.joinable()) return;
    thread_.join();
    // The file frees its own frames, so this comes after the join and before the file goes.
    for (AVFrame* frame : spare_frames_) file_->free_picture(frame);
    spare_frames_.clear();
    {
        std::lock_guard lock(mutex_);
        final_counts_ = file_->counts();
    }
    file_.reset();
}

OutputCounts EncoderThread::counts() const
{
    std::lock_guard lock(mutex_);
    return file_ && !finished_ ? file_->counts() : final_counts_;
}

std::string EncoderThread::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

// Takes the mutex itself: call it without holding it. The first error's text is kept.
void EncoderThread::note_error(const std::string& what)
{
    std::lock_guard lock(mutex_);
    if (error_.empty()) error_ = what;
    failed_.store(true, std::memory_order_release);
    room_.notify_all();
}

void EncoderThread::encode(Job& job)
{
    if (job.converted) {
        for (unsigned k = 0; k < job.count; k++) file_->write_video(job.converted, job.first + k);
    } else if (job.picture) {
        // Runs before the new screen is converted, so the repeats show the picture before. With
        // next_frame_ 10, first 15 and hold_frames_ 3, frames 12, 13 and 14 are sent again, while
        // 10 and 11 stay out.
        if (next_frame_ >= 0 && job.first > next_frame_) {
            int64_t held = std::min<int64_t>(job.first - next_frame_, hold_frames_);
            for (int64_t n = job.first - held; n < job.first; n++) file_->write_video(n);
        }
        AVFrame* frame = file_->picture();
        scaler_.convert(job.picture->view(), frame->data, frame->linesize);
        for (unsigned k = 0; k < job.count; k++) file_->write_video(job.first + k);
        next_frame_ = job.first + job.count;
    }
    if (job.stretch.over > 0) file_->stretch_audio(job.stretch);
    // The length is passed per channel: 960 floats in 2 channels count as 480.
    if (!job.sound.empty()) file_->write_audio(job.sound.data(), job.sound.size() / (size_t)channels_);
}

void EncoderThread::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job.end) break;
        if (!failed()) {
            try {
                encode(job);
            } catch (const RecordError& e) {
                note_error(e.what());
            }
        }
        if (job.picture || job.converted) {
            std::lock_guard lock(mutex_);
            if (job.picture) spare_.push_back(std::move(job.picture));
            if (job.converted) spare_frames_.push_back(job.converted);
            pictures_--;
            room_.notify_one();
        }
    }
    if (failed()) return;
    try {
        // Closing the file on this thread is what lets close() return at once.
        file_->finish();
    } catch (const RecordError& e) {
        note_error(e.what());
    }
}
