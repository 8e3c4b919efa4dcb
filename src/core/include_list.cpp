#include "core/include_list.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The record sits in a section of its own behind a spare byte that nothing
// reads (and the alignment padding after it), so a byte that looks like the
// start of the marker can stand right in front of it without touching live
// data. The marker field is the only copy
// of its text in the program: the search compares against it.
#if defined(__GNUC__) && !defined(__clang__)
#define ZELM_RECORD_SECTION __attribute__((section(".data.zelm_include"), no_reorder, used))
#else
#define ZELM_RECORD_SECTION __attribute__((section(".data.zelm_include"), used))
#endif
ZELM_RECORD_SECTION static volatile uint8_t include_list_lead = 0;
ZELM_RECORD_SECTION IncludeList include_list = {"ZELM INCLUDE LIST", 1, {"STDFNT.QFN", 0, 0}, {"ZELM1.PCX", 0, 0}};

namespace {

constexpr size_t stream_buffer_bytes = 16384;
constexpr long font_fields_at = offsetof(IncludeList, font_entry) + offsetof(IncludeEntry, offset);
constexpr long picture_fields_at = offsetof(IncludeList, picture_entry) + offsetof(IncludeEntry, offset);

std::string entry_name(const IncludeEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

// Offset of the record in the file, or -1. A byte equal to the marker's first
// character that does not begin the marker is passed like any other.
long find_record(std::FILE* f)
{
    const char* marker = include_list.marker;
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    long at = 0;
    for (int c; (c = std::fgetc(f)) != EOF; at++) {
        if (c != (unsigned char)marker[0]) continue;
        size_t k = 1;
        while (k < sizeof include_list.marker && std::fgetc(f) == (unsigned char)marker[k]) k++;
        if (k == sizeof include_list.marker) return at;
        if (std::fseek(f, at + 1, SEEK_SET) != 0) return -1;
    }
    return -1;
}

bool put32(std::FILE* f, uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

// Copies the rest of `from` to the end of `to`; true when exactly `length`
// bytes went over.
bool append(std::FILE* to, std::FILE* from, uint32_t length)
{
    if (std::fseek(to, 0, SEEK_END) != 0) return false;
    char chunk[16384];
    uint64_t copied = 0;
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, from)) > 0; copied += n)
        if (std::fwrite(chunk, 1, n, to) != n) return false;
    return !std::ferror(from) && copied == length;
}

// Records the new end of the program as the entry's offset, on disk and in
// memory, and copies the file there.
bool add_file(std::FILE* exe, long fields_at, IncludeEntry& entry, const std::string& name, std::FILE* file,
              uint32_t length, const char* message)
{
    if (std::fseek(exe, 0, SEEK_END) != 0) return false;
    uint32_t at = (uint32_t)std::ftell(exe);
    if (std::fseek(exe, fields_at, SEEK_SET) != 0 || !put32(exe, at) || !put32(exe, length)) return false;
    printf(message, name.c_str(), (unsigned long)at);
    entry.offset = at;
    entry.length = length;
    return append(exe, file, length);
}

// A regular file opened for reading, with its length.
std::FILE* open_to_add(const std::string& name, uint32_t& length)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    struct stat st;
    if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t)UINT32_MAX)) {
        std::fclose(f);
        return nullptr;
    }
    if (f) length = (uint32_t)st.st_size;
    return f;
}

// Read-only means read-only for the superuser too, as the attribute on DOS.
bool writable(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && access(path.c_str(), W_OK) == 0 &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

// The new file keeps the old one's mode; its owner too where we may give it.
bool take_over_attributes(std::FILE* f, const struct stat& st)
{
    int fd = fileno(f);
    if (fchmod(fd, st.st_mode & 07777) != 0) return false;
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
        int given = fchown(fd, st.st_uid, st.st_gid);
        (void)given;  // only the superuser may; otherwise the file is the runner's
    }
    return true;
}

// The record as it stands in the file at `at`: another copy of the program
// may have installed it since this one started.
bool read_record(std::FILE* f, long at, IncludeList& record)
{
    return std::fseek(f, at, SEEK_SET) == 0 && std::fread(&record, sizeof record, 1, f) == 1;
}

// The installed program takes shape in a file without a name in the
// program's folder, so that an end at any moment (a signal, a file size
// limit) leaves nothing behind; it is given a name only when complete. Where
// the file system has no such files, a named one is used, and the catchable
// signals wait until it is renamed or removed.
class NewProgram {
public:
    NewProgram(const std::string& folder, const std::string& target) : target_(target)
    {
        fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
        if (fd_ >= 0) return;
        block_signals();
        name_ = target + ".XXXXXX";
        fd_ = mkstemp(name_.data());
        if (fd_ < 0) name_.clear();
    }
    ~NewProgram()
    {
        abandon();
        if (blocked_) sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    }
    NewProgram(const NewProgram&) = delete;
    NewProgram& operator=(const NewProgram&) = delete;

    // A stream of its own on the file; nullptr if there is none.
    std::FILE* open_stream()
    {
        int fd = fd_ >= 0 ? dup(fd_) : -1;
        std::FILE* f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
        if (!f && fd >= 0) close(fd);
        return f;
    }
    // Removes what there is of it (also before an exit, which runs no destructors).
    void abandon()
    {
        if (!name_.empty()) unlink(name_.c_str());
        name_.clear();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // After its stream was closed: it replaces the program in one step.
    bool put_in_place()
    {
        block_signals();  // from the first name to the rename, nothing may stop us
        if (name_.empty() && fd_ >= 0) {
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
            for (int attempt = 0; attempt < 100 && name_.empty(); attempt++) {
                std::string name = target_ + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
                if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) name_ = name;
                else if (errno != EEXIST) break;
            }
        }
        if (name_.empty() || std::rename(name_.c_str(), target_.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

private:
    void block_signals()
    {
        if (blocked_) return;
        sigset_t all;
        sigfillset(&all);
        blocked_ = sigprocmask(SIG_BLOCK, &all, &saved_mask_) == 0;
    }

    std::string target_;
    std::string name_;  // while the file has a name of its own
    int fd_ = -1;
    bool blocked_ = false;
    sigset_t saved_mask_{};
};

}  // namespace

// A running program cannot be opened for writing on Linux, so the installed
// program is built beside it and renamed over it at the end. Until then the
// file at `path` is never written, and any failure leaves it as it was.
// Copies of the program that start together all build the same file from the
// same program; one that finds it already installed by another takes that
// file's record and writes nothing.
void install_include_list(const char* path)
{
    if (include_list.first_run != 1) return;
    printf("First time, you execute %s\n", path);

    char* resolved = realpath(path, nullptr);
    std::string target = resolved ? resolved : path;
    std::free(resolved);
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);

    // "Opened for update": the file and its folder must both take writes.
    std::FILE* old = std::fopen(target.c_str(), "rb");
    struct stat st;
    if (!old) return;
    if (fstat(fileno(old), &st) != 0 || !S_ISREG(st.st_mode) || !writable(target) || !writable(folder)) {
        std::fclose(old);
        return;
    }
    NewProgram program(folder, target);
    std::FILE* exe = program.open_stream();
    if (!exe) {
        std::fclose(old);
        return;
    }

    char* buffer = (char*)std::malloc(stream_buffer_bytes);
    if (!buffer || setvbuf(exe, buffer, _IOFBF, stream_buffer_bytes) != 0) printf("Unbuffered....\n");
    auto discard = [&]() {
        std::fclose(exe);
        program.abandon();
        std::fclose(old);
        std::free(buffer);
    };

    long record_at = find_record(old);
    if (record_at < 0) {
        printf("No INCLUDE LIST found...\n");
        discard();
        return;
    }
    IncludeList on_disk;
    if (read_record(old, record_at, on_disk) && on_disk.first_run == 0) {
        include_list.first_run = 0;
        include_list.font_entry = on_disk.font_entry;
        include_list.picture_entry = on_disk.picture_entry;
        discard();
        return;
    }

    std::string font_name = entry_name(include_list.font_entry);
    std::string picture_name = entry_name(include_list.picture_entry);
    uint32_t font_length = 0, picture_length = 0;
    std::FILE* font = open_to_add(font_name, font_length);
    std::FILE* picture = font ? open_to_add(picture_name, picture_length) : nullptr;
    if (!font || !picture) {
        printf("Can't add file %s\n", (font ? picture_name : font_name).c_str());
        if (font) std::fclose(font);
        discard();
        std::exit(1);
    }

    // The old program byte for byte, its record patched, then the font and
    // the picture behind it.
    const IncludeList before = include_list;
    const uint32_t l0 = (uint32_t)st.st_size;
    const uint8_t installed[2] = {0, 0};
    bool ok = std::fseek(old, 0, SEEK_SET) == 0 && append(exe, old, l0) && std::fseek(exe, record_at, SEEK_SET) == 0 &&
              std::fwrite(include_list.marker, 1, sizeof include_list.marker, exe) == sizeof include_list.marker &&
              std::fwrite(installed, 1, 2, exe) == 2;
    ok = ok && add_file(exe, record_at + font_fields_at, include_list.font_entry, font_name, font, font_length,
                        "Adding first file %s at %lu...\n");
    std::fclose(font);
    ok = ok && add_file(exe, record_at + picture_fields_at, include_list.picture_entry, picture_name, picture,
                        picture_length, "Adding second file %s at %lu...\n");
    std::fclose(picture);

    ok = ok && std::fflush(exe) == 0 && fsync(fileno(exe)) == 0 && take_over_attributes(exe, st);
    ok = std::fclose(exe) == 0 && ok;
    std::fclose(old);
    std::free(buffer);
    if (ok) ok = program.put_in_place();
    if (!ok) {
        // The old program stays, not installed; its record in memory too.
        include_list = before;
        printf("Can't update %s\n", path);
    }
}
