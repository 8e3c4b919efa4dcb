#include "core/scheduler.h"
// placeholder
void schedule_loudness_check() {}
void schedule_scene_change() {}
void schedule_periodic_spectrum() {}
void schedule_flag_toggles() {}
void schedule_palette_change() {}
void schedule_scope_offsets() {}
void scene_dispatch() {}
void scene_beat_wait() {}
void draw_overlays() {}
#include "platform/pc.h"
bool handle_keyboard()
{
    if (!dos_kbhit()) return false;
    int code = dos_getch();
    if (code == 0) dos_getch();
    return code == 27;
}
