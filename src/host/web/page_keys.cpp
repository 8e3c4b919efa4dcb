#include "host/web/page_keys.h"

#include "platform/keyboard.h"

void PageKeys::pump(Keyboard& keyboard)
{
    // A full buffer loses the key, as on a real PC.
    for (const Key& k : waiting_) keyboard.push(k.character, k.scan_code);
    waiting_.clear();
}
