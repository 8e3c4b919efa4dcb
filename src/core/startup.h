// The loading part of the start-up, on the text console, and the intro.
#pragma once

void init_main();
void intro();
