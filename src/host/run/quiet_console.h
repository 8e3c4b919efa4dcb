// --quiet: the system's console lines are its standard output, which the
// host sends nowhere before the system starts.
#pragma once
#include "host/run/options.h"

// Standard output goes to /dev/null when it is a terminal (Quiet::terminal)
// or wherever it goes (Quiet::everywhere); standard error stays.
void quiet_console(Quiet quiet);
