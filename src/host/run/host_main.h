// The program's run as main() does it, for tools that watch a run from
// inside (the tests, the benchmarks): `watch` puts a host of theirs around
// the program's own, so it sees every refresh; `program` is the program
// file the system takes its font and picture from (default: the running one).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/host.h"

struct HostHooks {
    std::string program;
    std::function<std::unique_ptr<Host>(Host&)> watch;
};

int host_main(int argc, char** argv, const HostHooks& hooks);
