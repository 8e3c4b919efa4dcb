/*
 * Scales line-in samples by one factor, fixed or steered by the signal. In automatic mode apply()
 * sums the power and hands each full block to block_heard(), which updates the averages and db_,
 * then the factor for the samples that follow. A block may span calls, as its partial sum is kept.
 */
#include "platform/input_level.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double block_s = (double)InputLevel::block_frames / AudioInput::rate_hz;
constexpr double silence_db = -60;
constexpr double settle_blocks = 1.0 / block_s;  // the first second of sound
// With 10 ms blocks, 0.02 dB up and 0.06 dB down per block.
constexpr double rise_db_per_block = 2.0 * block_s, fall_db_per_block = 6.0 * block_s;
constexpr double loud_over_db = 9;
const double long_share = 1 - std::exp(-block_s / 3.0), short_share = 1 - std::exp(-block_s / 0.4);

double to_db(double power) { return 10 * std::log10(power); }

}  // namespace

void InputLevel::set_db(double db)
{
    automatic_ = false;
    db_ = std::clamp(db, lowest_db, highest_db);
    set_factor();
}

void InputLevel::set_factor() { factor_ = db_ == 0 ? 1.0f : (float)std::pow(10.0, db_ / 20); }

void InputLevel::apply(float* stereo, size_t frames)
{
    if (!automatic_) {
        // 0 dB leaves the samples as they are, bit for bit.
        if (factor_ != 1.0f)
            for (size_t i = 0; i < frames * 2; i++) stereo[i] *= factor_;
        return;
    }
    for (size_t f = 0; f < frames; f++) {
        float& left = stereo[f * 2];
        float& right = stereo[f * 2 + 1];
        // Measured before the gain; otherwise the level would chase its own output.
        block_sum_ += 0.5 * ((double)left * left + (double)right * right);
        left *= factor_;
        right *= factor_;
        if (++block_fill_ == block_frames) {
            block_heard(block_sum_ / (double)block_frames);
            block_sum_ = 0;
            block_fill_ = 0;
        }
    }
}

void InputLevel::block_heard(double power)
{
    if (power <= 0 || to_db(power) < silence_db) return;
    sound_blocks_++;
    short_power_ += (power - short_power_) * short_share;
    if ((double)sound_blocks_ <= settle_blocks) {
        // Dividing by the count gives a plain mean, so the first block sets the level by itself.
        long_power_ += (power - long_power_) / (double)sound_blocks_;
        short_power_ = std::max(short_power_, long_power_);
        db_ = std::clamp(aim_db - to_db(long_power_), lowest_db, highest_db);
    } else {
        long_power_ += (power - long_power_) * long_share;
        double wanted = std::clamp(aim_db - to_db(long_power_), lowest_db, highest_db);
        db_ = wanted > db_ ? std::min(wanted, db_ + rise_db_per_block) : std::max(wanted, db_ - fall_db_per_block);
    }
    // A single block may go twice as far over the aim: a beat does not, a loud start does.
    double loud_db = std::max(to_db(short_power_), to_db(power) - loud_over_db);
    // Short average at -20 dB, block at -4 dB: loud_db is -13, the ceiling -14 + 9 + 13 = 8 dB.
    double ceiling = aim_db + loud_over_db - loud_db;
    if (db_ > ceiling) {
        db_ = std::max(lowest_db, ceiling);
        // Lifting the long average too keeps the next blocks from aiming straight back up.
        long_power_ = std::max(long_power_, short_power_);
    }
    set_factor();
}
