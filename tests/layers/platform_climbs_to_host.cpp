// A file of the platform that reaches the host by climbing out of its folder:
// see tests/CMakeLists.txt.
#include "../host/run/run_stats.h"
