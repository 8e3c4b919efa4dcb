// DSP access: the reset handshake and its read limit, the bounded waits, the
// version, and the scan of the base ports.
#include <gtest/gtest.h>

#include "capture/SBDRV.h"
#include "capture/card_fixture.h"

namespace {

// Something at a scanned base that is no DSP: after a reset it shows data
// waiting (or never does) and answers 0xAA only at read number `aa_at`.
class FakeDsp : public PortDevice {
public:
    FakeDsp(Machine& m, uint16_t base, bool data_waiting, bool busy, int aa_at)
        : base_(base), data_waiting_(data_waiting), busy_(busy), aa_at_(aa_at), ports_(m.ports.claim(base, 16, this))
    {}
    uint8_t read_port(uint16_t port) override
    {
        switch (port - base_) {
        // Counts before it compares, so aa_at = 1 answers the very first read and aa_at = 102 the
        // first one after the driver's limit.
        case 0xA: return ++reads == aa_at_ ? 0xAA : 0x00;
        case 0xC: return busy_ ? 0xFF : 0x7F;
        // Bit 7 is the flag here and at 0xC: set, it means data waiting on this port and busy on
        // the other.
        case 0xE: status_polls++; return data_waiting_ ? 0xFF : 0x7F;
        default: return 0xFF;
        }
    }
    void write_port(uint16_t port, uint8_t value) override
    {
        // A reset writes this port twice and ends with 0. Restarting the count there makes aa_at a
        // number of reads since the last reset.
        if (port - base_ == 0x6 && value == 0) reads = 0;
        if (port - base_ == 0xC) commands++;
    }
    int reads = 0, status_polls = 0, commands = 0;

private:
    uint16_t base_;
    bool data_waiting_, busy_;
    int aa_at_;
    PortRange ports_;
};

TEST(Dsp, ScanStopsAtTheFirstBaseThatAnswers)
{
    CardFixture f(card_config(CardModel::sb16, 0x240));
    PortTrace trace(f.machine);
    EXPECT_EQ(sb_scan_base(), 1);
    EXPECT_EQ(sb_base, 0x240);
    EXPECT_EQ(sb_status, 0);
    std::vector<uint16_t> reset_ports;
    for (auto [port, value] : trace.writes())
        if ((port & 0x0F) == 0x6) reset_ports.push_back(port);
    // Two writes for each reset, from 0x210 up to the card at 0x240, and none at a later base.
    EXPECT_EQ(reset_ports, (std::vector<uint16_t>{0x216, 0x216, 0x226, 0x226, 0x236, 0x236, 0x246, 0x246}));
}

TEST(Dsp, ScanWithNoCardTriesEveryBaseWith101ReadsEach)
{
    CardFixture f(card_config(CardModel::none));
    PortTrace trace(f.machine);
    EXPECT_EQ(sb_scan_base(), 0);
    EXPECT_EQ(sb_status, 1);
    // A scan that finds nothing leaves sb_base at the last base it tried, so only the result and
    // sb_status tell of the failure.
    EXPECT_EQ(sb_base, 0x280);
    for (uint16_t base = 0x210; base <= 0x280; base += 0x10) {
        int data_reads = 0;
        for (auto& a : trace.stop())
            if (!a.out && a.port == base + 0xA) data_reads++;
        EXPECT_EQ(data_reads, 101) << std::hex << base;
    }
}

TEST(Dsp, ResetTakesTheAnswerOnlyWithinItsFirst101Reads)
{
    // clang-format off
    struct Case { int aa_at; int16_t result; } cases[] = {{1, 1}, {101, 1}, {102, 0}};
    // clang-format on
    for (auto c : cases) {
        MachineFixture f;
        FakeDsp fake(f.machine, 0x220, true, false, c.aa_at);
        EXPECT_EQ(dsp_reset(0x220), c.result) << c.aa_at;
        EXPECT_EQ(sb_status, c.result ? 0 : 1);
        // Reading stops at the answer or at the limit: 1, 101 and 101 reads for the three cases.
        EXPECT_EQ(fake.reads, std::min(c.aa_at, 101));
        // The base is stored even when the reset fails, which the next test relies on to send a
        // byte to the mute device.
        EXPECT_EQ(sb_base, 0x220);
    }
}

TEST(Dsp, WaitsGiveUpOnADeviceThatNeverAnswers)
{
    CardFixture f(card_config(CardModel::sb16, 0x220));
    // It would answer 0xAA at the first data read, so a failed reset with no reads shows that the
    // driver gave up while waiting for the data flag.
    FakeDsp mute(f.machine, 0x210, false, true, 1);
    EXPECT_EQ(dsp_reset(0x210), 0);
    EXPECT_EQ(mute.status_polls, (int)dsp_wait_polls) << "one bounded read, not 101";
    EXPECT_EQ(mute.reads, 0);
    // Goes to 0x210, the base the failed reset left behind, where the busy flag never clears.
    dsp_write(0xE1);
    EXPECT_EQ(dsp_timed_out, 1);
    EXPECT_EQ(mute.commands, 0) << "a busy DSP gets no byte";

    // The scan meets the mute device at 0x210 before the card at 0x220. The timeout flag must not
    // outlast the successful reset, hence the check for 0 below.
    EXPECT_EQ(sb_scan_base(), 1) << "the scan goes on past it";
    EXPECT_EQ(sb_base, 0x220);
    EXPECT_EQ(dsp_timed_out, 0);
}

TEST(Dsp, VersionBytesAndTheDsp4Flag)
{
    // clang-format off
    struct Case { CardModel model; int16_t major, minor, dsp4; } cases[] = {
        {CardModel::sb16, 4, 5, 1}, {CardModel::sbpro, 3, 2, 0}, {CardModel::sb2, 2, 1, 0}};
    // clang-format on
    for (auto c : cases) {
        CardFixture f(card_config(c.model));
        ASSERT_EQ(dsp_reset(0x220), 1);
        dsp_get_version();
        EXPECT_EQ(dsp_major, c.major);
        EXPECT_EQ(dsp_minor, c.minor);
        EXPECT_EQ(sb_dsp4, c.dsp4);
    }
}

}  // namespace
