#include "host/run/quiet_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

void quiet_console(Quiet quiet)
{
    if (quiet == Quiet::off) return;
    // A pipe or a file keeps the lines unless asked: a script may read them.
    if (quiet == Quiet::terminal && isatty(STDOUT_FILENO) != 1) return;
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, STDOUT_FILENO);
    close(null);
}
