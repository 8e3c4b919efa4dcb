// Scripted random draws for the scheduler and keyboard tests: each entry
// {n, r} is the smallest generator value that makes random_below(n) return
// r, {n, r, true} the largest.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "state/state.h"
#include "platform/pc.h"

struct Draw {
    int16_t n, result;
    bool largest = false;
};

class ScriptedDraws {
public:
    ScriptedDraws(std::initializer_list<Draw> draws) : ScriptedDraws(std::vector<Draw>(draws)) {}
    explicit ScriptedDraws(const std::vector<Draw>& draws) : start_(random_draws())
    {
        for (const Draw& d : draws)
            values_.push_back((int16_t)(d.largest ? (((int32_t)d.result + 1) * 32768 - 1) / d.n
                                                  : ((int32_t)d.result * 32768 + d.n - 1) / d.n));
        random_script(values_.data(), (int)values_.size());
    }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;

    int used() const { return (int)(random_draws() - start_); }
    int size() const { return (int)values_.size(); }

private:
    std::vector<int16_t> values_;
    int32_t start_;
};

// Scripted draws never move the generator itself, so right after a reseed
// followed only by scripted draws its next value is that of a fresh seed
// from the clock.
inline bool generator_seeded_from_clock()
{
    int16_t next = random_next();
    random_seed((uint16_t)(dos_time() & 0xFFFF));
    return next == random_next();
}

inline void clear_screen(uint8_t colour) { std::memset(video_window(), colour, 64000); }

inline std::vector<uint8_t> screen_copy() { return std::vector<uint8_t>(video_window(), video_window() + 64000); }
