// A file of the layer that includes core/scheduler.h: see tests/CMakeLists.txt.
#include "core/scheduler.h"
