/*
 * Joins two embedded resources into one file, the font's bytes first and the picture's right
 * behind them, and hands back its path with both sizes, which tell where one part ends and the
 * other begins. On failure the error text is set and the caller's ProgramFile is left as it was.
 */
#include "host/web/program_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Where the build embedded the two files.
constexpr const char* resources = "/resources/";
constexpr const char* program_path = "/zelm";

bool read_file(const std::string& path, std::vector<char>& bytes, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    char chunk[16384];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

}  // namespace

bool install_program_file(const std::string& font_name, const std::string& picture_name, ProgramFile& file,
                          std::string& error)
{
    std::vector<char> font, picture;
    // Both resources are read before the target is opened, since "wb" would already have emptied
    // it when one is missing.
    if (!read_file(std::string(resources) + font_name, font, error) ||
        !read_file(std::string(resources) + picture_name, picture, error))
        return false;
    std::FILE* f = std::fopen(program_path, "wb");
    bool ok = f && std::fwrite(font.data(), 1, font.size(), f) == font.size() &&
              std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    // fclose stands first so that it runs even after a failed write; buffered bytes may meet their
    // error only there.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = std::string(program_path) + ": " + std::strerror(errno);
        return false;
    }
    file = ProgramFile{program_path, (uint32_t)font.size(), (uint32_t)picture.size()};
    return true;
}
