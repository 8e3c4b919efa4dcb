// The encoder's own thread and the queue that feeds it with pictures and
// sound in time order. The queue holds a few pictures at most. On a virtual
// clock the system waits for room (the file is then the same on every run),
// and since it would only wait, it converts each picture itself: the
// encoder's thread does nothing but encode. In real time the system only
// copies the screen, and a picture that finds no room is not taken, so the
// one before it stays on for its time; the caller counts it as repeated. A
// stream wants every frame of its constant rate: there the encoder sends the
// picture before once more for each frame left out (up to a second of them,
// so that an encoder too slow for the rate cannot fall ever further behind).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/record/media_file.h"
#include "host/record/picture_scaler.h"
#include "host/headless/screen_snapshot.h"

struct AVFrame;

class EncoderThread {
public:
    static constexpr unsigned queued_pictures = 8;

    // hold_frames: how many frames left out a picture may be sent again for (0: none).
    EncoderThread(std::unique_ptr<MediaFile> file, int width, int height, int channels, bool wait_for_room,
                  unsigned hold_frames = 0);
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // The screen as frames first .. first+count-1; false if there was no room.
    bool add_picture(const Screen& screen, int64_t first, unsigned count);
    // Samples with the stretch to apply from the first of them (none: over 0).
    void add_sound(std::vector<float> samples, SoundStretch stretch = {});
    // Nothing more comes: the thread encodes what is queued and closes the
    // file on its own, while the caller goes on.
    void close();
    // close(), and waits for the thread to end.
    void finish();
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Why the file could not be written; valid once failed().
    std::string error() const;
    // The stream's figures; final once finished.
    OutputCounts counts() const;

private:
    struct Job {
        std::unique_ptr<ScreenSnapshot> picture;  // to convert, or
        AVFrame* converted = nullptr;             // converted already
        int64_t first = 0;
        unsigned count = 0;
        std::vector<float> sound;
        SoundStretch stretch;
        bool end = false;
    };
    void push(Job job);
    void run();
    void encode(Job& job);
    void note_error(const std::string& what);
    AVFrame* converted_picture(const Screen& screen, AVFrame* spare);

    std::unique_ptr<MediaFile> file_;
    PictureScaler scaler_;
    int channels_;
    bool wait_for_room_;
    unsigned hold_frames_;
    int64_t next_frame_ = -1;  // the encoder thread's: after the last frame sent
    OutputCounts final_counts_;
    mutable std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Job> jobs_;
    std::vector<std::unique_ptr<ScreenSnapshot>> spare_;
    std::vector<AVFrame*> spare_frames_;
    int width_, height_;
    unsigned pictures_ = 0;  // queued or being encoded
    std::atomic<bool> failed_{false};
    std::string error_;
    bool finished_ = false;
    std::thread thread_;
};
