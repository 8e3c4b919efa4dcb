// A file of the layer that includes gfx/draw.h: see tests/CMakeLists.txt.
#include "gfx/draw.h"
