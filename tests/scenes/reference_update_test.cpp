// Updating the reference pictures: a picture that differs is written beside
// its reference as NAME.new.png, with the count of changed pixels, and the
// test still fails; scripts/accept-references moves it into place.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "host/headless/png_writer.h"
#include "support/run_zelm.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    void write(const std::string& path)
    {
        std::string error;
        Screen screen{pixels.data(), dac.data(), 0, true, 0x13};
        ASSERT_TRUE(write_indexed_png(path, screen, error)) << error;
    }
};

class ReferenceUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests set the variable themselves, whatever the run that holds them has.
        const char* outer = std::getenv("ZELM_UPDATE_REFERENCES");
        if (outer) saved = outer;
        unsetenv("ZELM_UPDATE_REFERENCES");
        dir = make_temp_dir("reference-update");
        reference = dir + "/shot.png";
        fresh = dir + "/shot.new.png";
        for (int i = 0; i < 768; i++) old_picture.dac[i] = (uint8_t)(i % 64);
        old_picture.write(reference);
        changed = old_picture;
        for (int i = 0; i < 37; i++) changed.pixels[i * 1000] = 9;
        changed.write(dir + "/dump.png");
    }
    void TearDown() override
    {
        if (saved.empty()) unsetenv("ZELM_UPDATE_REFERENCES");
        else setenv("ZELM_UPDATE_REFERENCES", saved.c_str(), 1);
    }
    std::string compare(const std::string& dump) { return compare_with_reference_file(dump, reference, "shot"); }

    std::string saved, dir, reference, fresh;
    Picture old_picture, changed;
};

TEST_F(ReferenceUpdate, WithoutUpdatingADifferenceFailsAndWritesNothing)
{
    EXPECT_EQ(compare(dir + "/dump.png"), "shot: 37 pixels differ from the reference, first at (0, 0)");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(ReferenceUpdate, UpdatingWritesTheNewPictureBesideTheReferenceAndFails)
{
    setenv("ZELM_UPDATE_REFERENCES", "1", 1);
    std::string before = read_file(reference);
    testing::internal::CaptureStdout();
    std::string result = compare(dir + "/dump.png");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(result.find("shot: 37 pixels changed"), std::string::npos) << result;
    EXPECT_EQ(out, "shot: 37 pixels changed; the new picture is " + fresh + "\n");
    EXPECT_EQ(read_file(fresh), read_file(dir + "/dump.png"));
    EXPECT_EQ(read_file(reference), before) << "the reference stays until accepted";

    // A palette change counts the pixels whose colour it changes.
    Picture recoloured = old_picture;
    recoloured.dac[0] = 63;  // index 0, which every pixel has
    recoloured.write(dir + "/recoloured.png");
    EXPECT_NE(compare(dir + "/recoloured.png").find("64000 pixels changed"), std::string::npos);

    // The same picture again: nothing to review, and the stale new picture goes.
    EXPECT_EQ(compare(reference), "");
    EXPECT_FALSE(fs::exists(fresh));

    // No reference yet: the new picture, and a failure.
    fs::remove(reference);
    EXPECT_NE(compare(dir + "/dump.png").find("shot: no reference yet"), std::string::npos);
    EXPECT_TRUE(fs::exists(fresh));
}

TEST_F(ReferenceUpdate, AcceptingMovesTheReviewedPicturesIntoPlace)
{
    setenv("ZELM_UPDATE_REFERENCES", "1", 1);
    EXPECT_NE(compare(dir + "/dump.png"), "");
    unsetenv("ZELM_UPDATE_REFERENCES");
    RunResult r = run_program({dir}, "", std::string(ZELM_SOURCE_DIR) + "/scripts/accept-references");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "accepted " + reference + "\n");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(compare(dir + "/dump.png"), "") << "the accepted picture is the reference now";
}

}  // namespace
