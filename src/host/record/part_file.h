// A recording is written beside its name and put in its place when it ends:
// a file already there is replaced only by a recording that exists, and two
// runs that name one file each write their own, the last to end winning.
#pragma once
#include <string>

class PartFile {
public:
    // Makes NAME.part, or NAME.2.part and on where another run (or one that
    // was killed) holds that; throws RecordError. A name that is a device or
    // a pipe is written straight; a link's part is beside the file it names.
    // An empty name (a stream) has no part.
    explicit PartFile(const std::string& name);
    // Removes a part that was not put in place.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Where the bytes go.
    const std::string& path() const { return path_; }
    // Renames the part over the file; the reason when it cannot, else "".
    std::string put_in_place();

private:
    std::string name_, target_, path_;
    bool own_ = false;  // path_ is a part of ours, still to be put in place or removed
};
