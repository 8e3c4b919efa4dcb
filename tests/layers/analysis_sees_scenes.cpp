// A file of the layer that includes scenes/scenes.h: see tests/CMakeLists.txt.
#include "scenes/scenes.h"
