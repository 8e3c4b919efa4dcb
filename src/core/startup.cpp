#include "core/startup.h"
#include <cstdio>
#include "core/state.h"
#include "core/entry.h"
// placeholder until the start-up lands
void init_main()
{
    if (random_mode) printf("  RANDOM MODE....\n");
    printf("Press any key to continue with share_rec()...\n");
    wait_key(1000);
}
void intro() {}
