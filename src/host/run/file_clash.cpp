#include "host/run/file_clash.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
    std::string name;  // within the folder `inode`, for a file not made yet
    bool operator==(const FileId&) const = default;
};

// Regular files and files still to be made; devices and pipes may be shared.
std::optional<FileId> file_id(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        return FileId{st.st_dev, st.st_ino, ""};
    }
    std::filesystem::path p(path);
    std::string folder = p.parent_path().empty() ? "." : p.parent_path().string();
    if (stat(folder.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, p.filename().string()};
}

// The file an --input value reads, if it names one.
std::string input_file(const std::string& value)
{
    if (value.rfind("raw=", 0) == 0) return value.substr(4) == "-" ? "" : value.substr(4);
    std::error_code ec;
    return std::filesystem::exists(value, ec) ? value : "";
}

struct Named {
    std::string what;  // as the user wrote it: "--record out.mp4"
    std::optional<FileId> id;
};

}  // namespace

std::string file_clash(const Options& o)
{
    std::vector<Named> outputs;
    if (!o.trace_ports.empty()) outputs.push_back({"--trace-ports " + o.trace_ports, file_id(o.trace_ports)});
    // A stream's address is no file.
    for (const std::string& target : o.record.targets)
        if (target.find("://") == std::string::npos) outputs.push_back({"--record " + target, file_id(target)});
    std::vector<Named> inputs;
    for (const std::string& value : o.inputs)
        if (std::string file = input_file(value); !file.empty()) inputs.push_back({file, file_id(file)});
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!outputs[i].id) continue;
        for (const Named& input : inputs)
            if (input.id && *outputs[i].id == *input.id)
                return outputs[i].what + " is the input " + input.what + ": it would be written over";
        for (size_t j = 0; j < i; j++)
            if (outputs[j].id && *outputs[j].id == *outputs[i].id)
                return outputs[j].what + " and " + outputs[i].what + " name one file";
    }
    return "";
}
