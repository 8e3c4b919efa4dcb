// A file of the layer that includes state/state.h: see tests/CMakeLists.txt.
#include "state/state.h"
