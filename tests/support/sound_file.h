// Writes interleaved stereo float samples at 44100 Hz as a sound file
// (SF_FORMAT_WAV | SF_FORMAT_PCM_16 and the like); false if it cannot.
#pragma once
#include <sndfile.h>

#include <string>
#include <vector>

inline bool write_sound_file(const std::string& path, const std::vector<float>& stereo, int format)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_writef_float(file, stereo.data(), (sf_count_t)stereo.size() / 2);
    return sf_close(file) == 0;
}
