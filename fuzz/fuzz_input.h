// The loaders read files: each input becomes the contents of one.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

struct InputPath {
    std::string path = "/tmp/zelm-fuzz-" + std::to_string(getpid());
    ~InputPath() { std::remove(path.c_str()); }
};

inline const char* input_file(const uint8_t* data, size_t size)
{
    static const InputPath input;
    const std::string& path = input.path;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}

// The first input byte picks the offset the loader starts at (0..255, and
// now and then far past the end), the rest is the file.
inline uint32_t input_offset(const uint8_t*& data, size_t& size)
{
    if (size == 0) return 0;
    uint32_t offset = data[0] == 0xFF ? 0x7FFFFFF0u : data[0] % 64;
    data++, size--;
    return offset;
}
