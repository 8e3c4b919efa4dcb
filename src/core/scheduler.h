// The scene scheduler, the scene dispatch, the overlays and the keyboard.
#pragma once

void schedule_loudness_check();     // A
void schedule_scene_change();       // B
void schedule_periodic_spectrum();  // C
void schedule_flag_toggles();       // D
void schedule_palette_change();     // E
void schedule_scope_offsets();      // F
void schedule_decisions();          // A to F in their order
void scene_dispatch();              // G
void scene_beat_wait();
void draw_overlays();    // H
bool handle_keyboard();  // I: true when Escape ends the loop
