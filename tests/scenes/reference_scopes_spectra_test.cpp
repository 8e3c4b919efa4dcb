// The scopes and spectrum scenes as a user sees them: a headless run in
// random mode that picks each scene by key and holds it for 40 passes, its
// dumped pictures compared exactly with the kept references.
#include <gtest/gtest.h>

#include <string>

#include "scenes/dumped_run.h"

namespace {

// C turns the automatic changes off in pass 0; every key then holds its
// scene until the next, and the pass that reads a key is dumped with the
// scene before it.
const char* const key_script = "C@0 F6@1 F1@40 F2@80 F8@120 F12@160 Alt+F1@200";

struct Shot {
    int pass;
    const char* reference;
};
const Shot shots[] = {
    {40, "scopes-line"},  {80, "scopes-dot"},           {120, "spectra-bars"},
    {160, "spectra-fan"}, {200, "spectra-spectrogram"}, {240, "spectra-meters"},
};

class ScenesByKey : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run = new DumpedRun("scopes-spectra",
                            {"MUTE", "--headless", "--frames", "241", "--dump-every", "40", "--keys", key_script});
    }
    static void TearDownTestSuite() { delete run; }

    static DumpedRun* run;
};
DumpedRun* ScenesByKey::run = nullptr;

TEST_F(ScenesByKey, RunEndsNormally) { run->expect_ended_normally(); }

TEST_F(ScenesByKey, EachSceneMatchesItsReference)
{
    for (const Shot& s : shots) EXPECT_EQ(compare_with_reference(run->frame(s.pass), "scenes", s.reference), "");
}

// Scene 12 runs passes 161..200 with nothing else drawing but the marker:
// it has filled columns 0..39 and left everything else as scene 8 did.
TEST_F(ScenesByKey, SpectrogramFillsOneColumnAPassAndNeverTouchesRowOneHundred)
{
    IndexedPicture before = run->picture(160), after = run->picture(200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t was = before.indices[y * 320 + x], is = after.indices[y * 320 + x];
            bool marker = x <= 5 && y <= 5 && (x == 0 || x == 5 || y == 0 || y == 5);
            if (marker) ASSERT_EQ(is, 0) << "the corner marker at " << x << ", " << y;
            else if (x >= 40 || y == 100) ASSERT_EQ(is, was) << x << ", " << y;
            else if (y == 99) ASSERT_EQ(is, 0) << "column " << x;
            else ASSERT_TRUE(is >= 1 && is <= 201) << "colour " << (int)is << " at " << x << ", " << y;
        }
}

// The noise dots move meter pixels up two rows within the meters and leave
// colour 1 behind, so rows 10..18 hold only meter colours and colour 1.
TEST_F(ScenesByKey, LevelMetersInterleaveTheirTicks)
{
    IndexedPicture p = run->picture(240);
    int lit_0 = 0, lit_1 = 0;
    for (int x = 0; x < 320; x++) {
        bool even_meter = x % 2 == 0 && x <= 254, odd_meter = x % 2 == 1 && x >= 65;
        if (!even_meter && !odd_meter) continue;
        int tick = even_meter ? x : 319 - x;
        for (int y = 10; y <= 18; y++) {
            uint8_t c = p.indices[y * 320 + x];
            ASSERT_TRUE(c == tick || c == 1) << "colour " << (int)c << " at " << x << ", " << y;
        }
        if (p.indices[15 * 320 + x] == tick) (even_meter ? lit_0 : lit_1)++;
    }
    // Random samples lie about 64 from the middle on average.
    EXPECT_GT(lit_0, 40);
    EXPECT_LT(lit_0, 90);
    EXPECT_GT(lit_1, 40);
    EXPECT_LT(lit_1, 90);
}

}  // namespace
