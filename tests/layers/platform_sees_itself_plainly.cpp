// A file of the platform whose includes stay inside the roots: see tests/CMakeLists.txt.
#include "platform/clock.h"
