// A file of the layer that includes platform/machine.h: see tests/CMakeLists.txt.
#include "platform/machine.h"
