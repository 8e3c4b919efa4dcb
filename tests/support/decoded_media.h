// A written video read back through FFmpeg's libraries, as a player would:
// each picture with its time, and the sound as floats.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DecodedPicture {
    double time_s;
    int width, height;
    const uint8_t* planes[3];  // yuv420p
    int strides[3];
};

struct DecodedSound {
    int rate = 0;
    int channels = 0;
    double start_s = 0;
    std::vector<float> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / (size_t)channels : 0; }
};

// Calls `picture` for every decoded picture of the first video stream, and
// gathers the first sound stream. False with the reason when the file cannot be read.
bool decode_media(const std::string& path, const std::function<void(const DecodedPicture&)>& picture,
                  DecodedSound& sound, std::string& error);

// One number a decoded picture (FNV-1a over its planes), to compare pictures of two files.
uint64_t picture_hash(const DecodedPicture& picture);
