// A file of the layer that includes core/entry.h: see tests/CMakeLists.txt.
#include "core/entry.h"
