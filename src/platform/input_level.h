// The card's mixer level for its line-in: a gain in dB applied to the
// samples before the card converts them, so a level set too high clips
// where the card's converter clips. Fixed (-20..+40 dB, 0 the card as it
// comes), or automatic: a slow level that brings music to a steady loudness.
//
// The automatic level listens in 10 ms blocks and aims the loudness of the
// last few seconds (a 3 s average of the power) at about -14 dB RMS, the
// loudness most albums are mastered at. The first second of sound sets the
// level at once; after that it rises at most 2 dB and falls at most 6 dB a
// second, too slowly to follow single beats. On silence (blocks under -60 dB)
// it holds where it was, so silence stays silent and the next song starts at
// the last one's level. A fade is slowed but still seen: the level rises
// 2 dB a second while the song falls faster, until the silence holds it. A
// sudden loud start after a quiet part is caught within a few hundredths of a
// second: what the last 0.4 s averaged may go no more than 9 dB over the aim,
// and the level drops at once to keep it there.
#pragma once
#include <cstddef>

#include "platform/audio_input.h"

class InputLevel {
public:
    static constexpr double lowest_db = -20, highest_db = 40;
    static constexpr double aim_db = -14;  // RMS of the mean channel, of full scale
    static constexpr size_t block_frames = 441;

    // Fixed at `db` (clamped to the range).
    void set_db(double db);
    // Fixed at the level now (the automatic one's, if it was) moved by `db`.
    void step_db(double db) { set_db(db_ + db); }
    void set_automatic() { automatic_ = true; }
    bool automatic() const { return automatic_; }
    double db() const { return db_; }
    // Applies the level to input frames (interleaved stereo) as they arrive.
    void apply(float* stereo, size_t frames);

private:
    void block_heard(double power);
    void set_factor();

    bool automatic_ = false;
    double db_ = 0;
    float factor_ = 1.0f;
    // The automatic level's listening: the power of the block being heard,
    // the long and short averages, the blocks of sound heard so far.
    double block_sum_ = 0;
    size_t block_fill_ = 0;
    double long_power_ = 0, short_power_ = 0;
    size_t sound_blocks_ = 0;
};
