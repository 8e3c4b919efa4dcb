// The system on the emulated PC with a stand-in host and no host library:
// random mode runs to its closing lines, the picture reaches the host, and
// Escape from the host's keyboard ends the loop.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/entry.h"
#include "platform/keyboard.h"
#include "support/board.h"

namespace {

// Presses Escape as pass `last` ends; counts what it was shown.
class StandInHost : public FakeHost {
public:
    explicit StandInHost(uint32_t last) : last_(last) {}
    void pass_ended(uint32_t pass, const Screen& screen, Keyboard& keyboard) override
    {
        passes = pass + 1;
        if (screen.mode == 0x13) graphics_passes++;
        if (pass == last_) keyboard.push(27, 0x01);
    }
    uint32_t passes = 0, graphics_passes = 0;

private:
    uint32_t last_;
};

TEST(SystemOnBoard, RandomModeRunsToItsClosingLines)
{
    // The system takes its font and picture into the program file named
    // first, from the folder it runs in, as a freshly linked zelm does.
    namespace fs = std::filesystem;
    char name[] = "/tmp/zelm-board-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    fs::path dir = name;
    for (const char* file : {"STDFNT.QFN", "ZELM1.PCX", "zelm-fresh"})
        fs::copy_file(fs::path(ZELM_BUILD_DIR) / file, dir / file);
    fs::path before = fs::current_path();
    fs::current_path(dir);

    StandInHost host(20);
    Machine machine(host, MachineConfig{});
    std::optional<CurrentMachine> current(std::in_place, machine);
    std::vector<std::string> words{(dir / "zelm-fresh").string(), "MUTE"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int code = zelm_main((int)words.size(), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    current.reset();
    fs::current_path(before);
    fs::remove_all(dir);

    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("Adding second file ZELM1.PCX"), std::string::npos) << out;
    EXPECT_NE(out.find("  RANDOM MODE....\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ZELM is a VEXTRAL production. Thanks for watching!\nVEXTRAL, ZELM V1.42.23111998\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(host.passes, 21u);
    EXPECT_EQ(host.graphics_passes, 21u);
    EXPECT_GT(host.presents, 20);
    EXPECT_EQ(host.modes, (std::vector<uint8_t>{0x13, 0x03}));
}

}  // namespace
