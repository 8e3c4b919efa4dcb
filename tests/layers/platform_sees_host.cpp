// A file of the layer that includes host/options.h: see tests/CMakeLists.txt.
#include "host/options.h"
