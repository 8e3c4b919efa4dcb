// The record inside the executable that names the two appended files.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct IncludeEntry {
    char name[13];
    uint32_t offset;
    uint32_t length;
};
struct IncludeList {
    char marker[18];
    int16_t first_run;
    IncludeEntry font_entry;
    IncludeEntry picture_entry;
};
#pragma pack(pop)
static_assert(sizeof(IncludeList) == 62, "the include list is 62 bytes");

extern IncludeList include_list;

void install_include_list(const char* path);
