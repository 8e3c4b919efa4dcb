// A file of the layer that includes core/state.h: see tests/CMakeLists.txt.
#include "core/state.h"
