// A file of the layer that includes platform/pc.h: see tests/CMakeLists.txt.
#include "platform/pc.h"
