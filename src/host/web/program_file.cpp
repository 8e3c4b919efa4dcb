/*
 * Joins the font and the picture into one file and records in include_list where each lies. The
 * record changes only after the file has been written and closed without error, so a failure
 * leaves it as it was.
 */
#include "host/web/program_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/include_list.h"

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

// `result` also carries read_file()'s message when a resource can't be opened.
bool install_program_file(std::string& result)
{
    std::vector<char> font, picture;
    if (!read_file(std::string(resources) + include_list.font_entry.name, font, result) ||
        !read_file(std::string(resources) + include_list.picture_entry.name, picture, result))
        return false;
    std::FILE* f = std::fopen(program_path, "wb");
    bool ok = f && std::fwrite(font.data(), 1, font.size(), f) == font.size() &&
              std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    // Closing flushes buffered bytes and can itself fail; fclose comes first in the test so the
    // file is closed even after a failed write.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        result = std::string(program_path) + ": " + std::strerror(errno);
        return false;
    }
    include_list.first_run = 0;
    include_list.font_entry.offset = 0;
    include_list.font_entry.length = (uint32_t)font.size();
    // The picture follows the font directly: a font of 4096 bytes puts it at offset 4096.
    include_list.picture_entry.offset = (uint32_t)font.size();
    include_list.picture_entry.length = (uint32_t)picture.size();
    result = program_path;
    return true;
}
