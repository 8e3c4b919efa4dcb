/*
 * Writes click tracks as FLAC and measures, in a decoded recording, how long after each click the
 * bars rise. click_reactions() decodes once, reducing each picture to a single height as it
 * arrives while the sound is gathered. Only then does it find the click onsets and match each with
 * the pictures around it, both timed in seconds of the same stream.
 */
#include "support/click_reactions.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "host/record/picture_scaler.h"

bool write_clicks(const std::string& path, const std::vector<double>& clicks, double length_s)
{
    const int rate = 44100;
    std::vector<float> frames((size_t)(length_s * rate) * 2, 0.0f);
    const size_t length = (size_t)(0.08 * rate);
    for (double t : clicks) {
        size_t start = (size_t)std::llround(t * rate);
        // The second condition cuts off a burst that would run past the end of the track.
        for (size_t i = 0; i < length && (start + i) * 2 < frames.size(); i++) {
            // Full level until the last 200 frames, then a linear fade, so only the start of a
            // burst is a sharp step.
            double envelope = std::min(1.0, (double)(length - i) / 200.0);
            float v = (float)(0.9 * envelope * std::cos(2 * std::numbers::pi * 86.13 * (double)i / rate));
            frames[(start + i) * 2] = frames[(start + i) * 2 + 1] = v;
        }
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_writef_float(file, frames.data(), (sf_count_t)(frames.size() / 2));
    return sf_close(file) == 0;
}

bool write_click_track(const std::string& path, double length_s, double every_s)
{
    std::vector<double> clicks;
    // The 0.1 s margin leaves room for a whole 80 ms burst: 10 s with a click every 2 s gives 1,
    // 3, 5, 7 and 9.
    for (double t = 1.0; t + 0.1 < length_s; t += every_s) clicks.push_back(t);
    return write_clicks(path, clicks, length_s);
}

std::vector<int> bar_heights(const DecodedPicture& p)
{
    PictureScaler scaler(p.width, p.height);
    PictureScaler::Area area = scaler.picture();
    std::vector<int> heights(320, 0);
    for (int column = 0; column < 320; column++) {
        // Samples the middle of the scaled column, clear of blended edges: with area.w 1280 each
        // column is 4 pixels wide, and column 0 reads x = area.x + 2.
        int x = area.x + (2 * column + 1) * area.w / 640;
        int height = 0;
        while (height < 200) {
            int y = area.y + (2 * (199 - height) + 1) * area.h / 400;
            // Black is 16, 128, 128; the palette may make a bar dim, or grey.
            int luma = p.planes[0][(size_t)y * p.strides[0] + x];
            // The colour planes of yuv420p have half the width and height, hence the halved
            // coordinates.
            int u = p.planes[1][(size_t)(y / 2) * p.strides[1] + x / 2] - 128;
            int v = p.planes[2][(size_t)(y / 2) * p.strides[2] + x / 2] - 128;
            if (luma < 28 && std::abs(u) < 10 && std::abs(v) < 10) break;
            height++;
        }
        heights[column] = height;
    }
    return heights;
}

std::vector<double> click_onsets(const DecodedSound& sound, double quiet_s)
{
    std::vector<double> found;
    // Far enough in the past that the first loud sample counts as an onset.
    double last_loud = -1e9;
    for (size_t i = 0; i < sound.frames(); i++) {
        if (std::fabs(sound.samples[i * (size_t)sound.channels]) < 0.25f) continue;
        double t = sound.start_s + (double)i / sound.rate;
        if (t - last_loud > quiet_s) found.push_back(t);
        // Moved on by each loud sample, not just by onsets, so the swings within one burst never
        // count as a new click.
        last_loud = t;
    }
    return found;
}

double ClickReactions::median_delay() const
{
    if (delays.empty()) return NAN;
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this is the upper of the middle two: 10, 20, 30, 40 gives 30.
    return sorted[sorted.size() / 2];
}

ClickReactions click_reactions(const std::string& path)
{
    ClickReactions r;
    struct Low {
        double time_s;
        int height;
    };
    std::vector<Low> lows;
    DecodedSound sound;
    bool ok = decode_media(
        path,
        [&](const DecodedPicture& p) {
            std::vector<int> h = bar_heights(p);
            lows.push_back({p.time_s, *std::max_element(h.begin() + 2, h.begin() + 7)});
        },
        sound, r.error);
    if (!ok) {
        if (r.error.empty()) r.error = "cannot decode " + path;
        return r;
    }
    // The searches below take the first match as the earliest picture, which needs time order.
    std::sort(lows.begin(), lows.end(), [](const Low& a, const Low& b) { return a.time_s < b.time_s; });
    r.heard = click_onsets(sound, 0.5);
    // A click shows as the low bars rising from the ground within half a second.
    for (double t : r.heard) {
        // Starts 0.1 s early to see the bars before the click; a delay can therefore come out
        // slightly negative.
        auto first = std::find_if(lows.begin(), lows.end(), [&](const Low& l) { return l.time_s >= t - 0.1; });
        // Bars already above 20 rows cannot show a rise, so the click is left out and delays may
        // be shorter than heard.
        if (first == lows.end() || first->height > 20) continue;
        auto rise = std::find_if(first, lows.end(), [&](const Low& l) { return l.height > 20; });
        if (rise != lows.end() && rise->time_s < t + 0.5) r.delays.push_back(rise->time_s - t);
    }
    return r;
}
