// The scenes, one entry each, by the number `scene` holds: what the dispatch
// runs, the key that picks it, what happens when it is picked, and how the
// scheduler and the overlays treat it. The help and the page's buttons list
// the keys from here too.
#pragma once
#include <cstdint>
#include <string>

enum SceneFlag : uint16_t {
    SCENE_LOOP_DOT_SCOPE = 1 << 0,      // the frame loop draws the dot scope while it runs
    SCENE_LOOP_BARS = 1 << 1,           // the frame loop draws the spectrum bars while it runs
    SCENE_WAITS_FOR_BEAT = 1 << 2,      // runs while a beat flash is pending too; a pick of it may go back
    SCENE_OWN_SPECTRA = 1 << 3,         // the every-16th-frame spectrum is left out
    SCENE_KEEPS_BLUR = 1 << 4,          // blur_on is not toggled while it runs
    SCENE_NO_NOISE_DOTS = 1 << 5,       // the noise dots are left out
    SCENE_NO_DOTS_BLURRED = 1 << 6,     // ... while blur_on is set
    SCENE_CLEARS_AFTER_FLASH = 1 << 7,  // the screen is cleared when the beat flash picks it
};

struct SceneEntry {
    const char* title;     // in the key help and on the page's buttons
    uint16_t key;          // the key code that picks it; 0: none
    const char* key_name;  // that key as the key script names it
    void (*run)();         // once a frame while it is the scene; nullptr: nothing beyond the flags
    void (*on_pick)();     // when the scheduler picks it, before its first frame
    void (*on_key)();      // when its key picks it
    uint16_t flags;
    const char* shows;  // what it draws, for the manual page; nullptr with no key
};

extern const SceneEntry scene_table[];
extern const int16_t scene_count;

// Each scene's key name and title, in scene order, as rows of a help (for
// the entry points, the manual page and the page's buttons).
template <class Rows>
Rows scene_key_rows()
{
    Rows rows;
    for (int16_t s = 0; s < scene_count; s++)
        if (scene_table[s].key_name) rows.push_back({scene_table[s].key_name, scene_table[s].title});
    return rows;
}

// The same with what each scene draws after its title.
template <class Rows>
Rows scene_key_descriptions()
{
    Rows rows;
    for (int16_t s = 0; s < scene_count; s++)
        if (scene_table[s].key_name)
            rows.push_back({scene_table[s].key_name, std::string(scene_table[s].title) + ": " + scene_table[s].shows});
    return rows;
}
