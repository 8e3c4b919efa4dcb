// A file of the page's host that includes its own rooms and the platform: see src/host/web/CMakeLists.txt.
#include "host/run/build_run.h"
#include "host/web/web_host.h"
#include "platform/machine.h"
