// A click track streamed and pulled back: where each click is heard in the
// pulled sound and where the bars scene first reacts to it in the pulled
// pictures, so that the sound-to-picture offset can be followed over a stream.
#pragma once
#include <string>
#include <vector>

#include "support/decoded_media.h"

// Loud 86 Hz bursts of 80 ms (the spectrum's second band) at these times,
// over `length_s` seconds of silence, as 44100 Hz stereo FLAC. Each starts
// at its peak: the step makes every band of the spectrum jump too.
bool write_clicks(const std::string& path, const std::vector<double>& clicks, double length_s);
// The same with a click every `every_s` seconds from 1 s on.
bool write_click_track(const std::string& path, double length_s, double every_s);

// The bars scene in a decoded picture: how many rows each of the 320 source
// columns is lit from the bottom up (the bars stand on a black ground, in
// whatever colours the palette has now).
std::vector<int> bar_heights(const DecodedPicture& picture);

// Each click's first loud sample in a decoded sound, after `quiet_s` of quiet.
std::vector<double> click_onsets(const DecodedSound& sound, double quiet_s);

struct ClickReactions {
    std::vector<double> heard;   // each click's first loud sample, in the stream's time
    std::vector<double> delays;  // from there to the first picture whose low bars rise
    std::string error;
    double median_delay() const;
};
// The stream (or file) at `path`, its clicks and the picture's reactions.
ClickReactions click_reactions(const std::string& path);
