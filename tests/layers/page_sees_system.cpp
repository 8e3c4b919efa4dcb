// A file of the page's host that includes core/include_list.h: see src/host/web/CMakeLists.txt.
#include "core/include_list.h"
