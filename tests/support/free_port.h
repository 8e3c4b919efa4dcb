// A free TCP (or UDP) port of 127.0.0.1: the kernel's pick for port 0, bound
// and let go again, for a server a test starts.
#pragma once

int free_port(bool udp = false);
