// A file of the layer that includes host/run/options.h: see tests/CMakeLists.txt.
#include "host/run/options.h"
