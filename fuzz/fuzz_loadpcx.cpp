// loadPCX on any file at any offset: no read or write outside the picture
// buffer, the palette and its own block.
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "gfx/PCXDRV.h"
#include "support/board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeHost host;
    static Machine machine(host, MachineConfig{});
    Machine::set_current(&machine);

    uint32_t offset = input_offset(data, size);
    const char* path = input_file(data, size);
    if (!path) return 0;
    // Exactly the sizes the loader is promised, so ASan sees any overrun.
    std::vector<uint8_t> picture(64000), palette(768);
    uint8_t* end = loadPCX(path, picture.data(), size % 2 ? palette.data() : nullptr, offset);
    if (end && (end < picture.data() || end > picture.data() + picture.size())) __builtin_trap();
    if (!end && pcx_status != 1 && pcx_status != 2) __builtin_trap();
    return 0;
}
