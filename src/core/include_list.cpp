#include "core/include_list.h"
// placeholder
IncludeList include_list = {"ZELM INCLUDE LIST", 1, {"STDFNT.QFN", 0, 0}, {"ZELM1.PCX", 0, 0}};
void install_include_list(const char*) {}
