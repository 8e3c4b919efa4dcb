/*
 * Claims a part file when constructed and later either renames it over the target or deletes it.
 * own_ carries that duty from the constructor to whichever of put_in_place and the destructor
 * comes first.
 */
#include "host/record/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/record/record_settings.h"

PartFile::PartFile(const std::string& name) : name_(name), target_(name), path_(name)
{
    struct stat st {};
    // own_ stays false here and path_ stays the name itself, so nothing is renamed or removed
    // later.
    if (name.empty() || (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return;
    // Through links (one that names no file yet too) to the file they name.
    std::error_code ec;
    std::filesystem::path file = name;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(file, ec); hops++) {
        std::filesystem::path to = std::filesystem::read_symlink(file, ec);
        if (ec) break;
        // A relative link counts from the directory that holds the link, not from the working
        // directory.
        file = to.is_absolute() ? to : file.parent_path() / to;
    }
    target_ = file.string();
    for (int n = 1; n < 1000; n++) {
        path_ = target_ + (n == 1 ? "" : "." + std::to_string(n)) + ".part";
        // O_EXCL makes the test and the claim one step, so two runs cannot get the same part.
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            own_ = true;
            return;
        }
        if (errno != EEXIST) throw RecordError("cannot write " + name + ": " + std::strerror(errno));
    }
    throw RecordError("cannot write " + name + ": " + target_ + ".part and 998 more are there already");
}

PartFile::~PartFile()
{
    if (own_) unlink(path_.c_str());
}

std::string PartFile::put_in_place()
{
    if (!own_) return "";
    // Cleared before the rename, so that after a failed one the destructor leaves the recording on
    // disk.
    own_ = false;
    if (rename(path_.c_str(), target_.c_str()) == 0) return "";
    return std::string(std::strerror(errno)) + "; the recording is " + path_;
}
