// The DSP at port level: the reset handshake, the version, recording and
// playing through DMA at the programmed rate, its interrupts and stalls.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "support/synthetic_card.h"

namespace {

constexpr uint16_t base = 0x220;
// Offset 0 of a 64 KiB page (page 0x18), so a full 65536-byte transfer stays within one DMA page.
constexpr uint32_t buffer = 0x180000;

// Interrupts seen on the card's line (IRQ 5) and their machine times.
std::vector<uint64_t> irq_times;
// When false, the handler leaves the card's request pending, which holds back the card's next
// interrupt. The fixture sets it back to true so that one test's choice does not reach the next.
bool acknowledge_in_handler = true;

void card_handler()
{
    irq_times.push_back(Machine::current().clock.now_us());
    if (acknowledge_in_handler) port_in(base + 0xE);
    port_out(0x20, 0x20);
}

// The 16-bit counterpart: it acknowledges at base+0xF, where card_handler reads base+0xE.
void card_handler16()
{
    irq_times.push_back(Machine::current().clock.now_us());
    port_in(base + 0xF);
    port_out(0x20, 0x20);
}

struct DspFixture : CardBoard {
    explicit DspFixture(CardModel model = CardModel::sb16, Wave wave = constant_wave(0, 0))
        : CardBoard(card_config(model), std::move(wave))
    {
        irq_times.clear();
        acknowledge_in_handler = true;
        dos_set_vector(0x0D, card_handler);
        port_out(0x21, port_in(0x21) & ~0x20);
        reset();
    }
    // Waits until bit 7 of the status port is clear before each byte. The loop ends because each
    // poll moves the virtual clock.
    void write(uint8_t value)
    {
        while (port_in(base + 0xC) & 0x80) {}
        port_out(base + 0xC, value);
    }
    void write(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes) write(b);
    }
    // Polls for bit 7 of base+0xE, then takes the byte. That same port acknowledges the 8-bit
    // interrupt, so calling this with one pending also releases it.
    uint8_t read()
    {
        while (!(port_in(base + 0xE) & 0x80)) {}
        return port_in(base + 0xA);
    }
    void reset()
    {
        port_out(base + 0x6, 1);
        port_out(base + 0x6, 0);
        EXPECT_EQ(read(), 0xAA);
    }
    void wait_us(uint64_t us) { machine.delay_us(us); }
    // Counts transfer units: bytes on an 8-bit channel, 16-bit words on channels 4 and up.
    uint64_t moved() { return dsp->units_moved(); }
    uint8_t* at(uint32_t address) { return machine.memory.at(address); }
};

TEST(SoundBlaster, ResetAnswersAfterADelayAndTheVersionFollowsTheModel)
{
    // clang-format off
    struct Case { CardModel model; uint8_t major, minor; } cases[] = {
        {CardModel::sb16, 4, 5}, {CardModel::sbpro, 3, 2}, {CardModel::sb2, 2, 1}};
    // clang-format on
    for (auto c : cases) {
        // Uses the plain CardBoard, since DspFixture would already have done the reset under test.
        CardBoard f(card_config(c.model));
        port_out(base + 0x6, 1);
        EXPECT_EQ(port_in(base + 0xC) & 0x80, 0x80) << "busy in reset";
        port_out(base + 0x6, 0);
        uint64_t released = f.now_us();
        EXPECT_EQ(port_in(base + 0xE) & 0x80, 0) << "no answer yet";
        while (!(port_in(base + 0xE) & 0x80)) {}
        // Equality can be exact because a port access costs one microsecond, so the polling loop
        // meets every microsecond after the release.
        EXPECT_EQ(f.now_us() - released, SoundBlaster::reset_answer_us);
        EXPECT_EQ(port_in(base + 0xA), 0xAA);
        EXPECT_EQ(port_in(base + 0xE) & 0x80, 0) << "one byte only";
        port_out(base + 0xC, 0xE1);
        EXPECT_EQ(port_in(base + 0xA), c.major);
        EXPECT_EQ(port_in(base + 0xA), c.minor);
    }
}

TEST(SoundBlaster, RecordsTheLineInInEachFormat)
{
    // Left 0.5, right -0.25: mono is their mean, 0.125.
    // clang-format off
    struct Case {
        const char* what;
        CardModel model;
        int channel;
        // The rate goes high byte first (0xAC, 0x44 is 44100), the length low byte first and less
        // one (0xFF, 0x07 is 2048 samples). After the Bxh or Cxh command comes a mode byte: 0x20
        // adds stereo, 0x10 signed samples.
        std::vector<uint8_t> commands;
        // Unsigned 8-bit samples are centred on 128: 0.5 gives 128 + 64 = 192 and -0.25 gives 128
        // - 32 = 96. In 16 bits 0.5 is 0x4000, stored low byte first as 0x00, 0x40.
        std::vector<uint8_t> first_bytes;
    } cases[] = {
        {"8-bit stereo, C8h", CardModel::sb16, 1, {0x42, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0x07}, {192, 96, 192, 96}},
        {"8-bit mono signed", CardModel::sb16, 1, {0x42, 0xAC, 0x44, 0xCC, 0x10, 0xFF, 0x07}, {16, 16, 16, 16}},
        {"16-bit stereo signed", CardModel::sb16, 5, {0x42, 0xAC, 0x44, 0xBC, 0x30, 0xFF, 0x07}, {0x00, 0x40, 0x00, 0xE0}},
        {"16-bit mono unsigned", CardModel::sb16, 5, {0x42, 0xAC, 0x44, 0xBC, 0x00, 0xFF, 0x07}, {0x00, 0x90, 0x00, 0x90}},
        {"time constant, 2Ch", CardModel::sbpro, 1, {0x40, 0xEA, 0x48, 0xFF, 0x07, 0x2C}, {144, 144, 144, 144}},
        {"time constant, 24h", CardModel::sb2, 1, {0x40, 0xEA, 0x24, 0xFF, 0x07}, {144, 144, 144, 144}},
    };
    // clang-format on
    for (auto& c : cases) {
        DspFixture f(c.model, constant_wave(0.5f, -0.25f));
        program_dma(c.channel, 0x54, buffer, 0xFFFF);
        f.write(c.commands);
        f.wait_us(10000);
        EXPECT_GT(f.moved(), 100u) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(f.at(buffer), f.at(buffer + 4)), c.first_bytes) << c.what;
        // And so on through every slice of work: stereo slices end on left and on right samples.
        size_t bytes = f.moved() * (c.channel >= 4 ? 2 : 1);
        // Four bytes hold a whole number of frames in every format here, so the pattern repeats
        // with i % 4.
        for (size_t i = 4; i < bytes; i++)
            ASSERT_EQ(*f.at(buffer + (uint32_t)i), c.first_bytes[i % 4]) << c.what << " at " << i;
    }
}

// A sample half way between two steps goes to the one away from zero, as
// lround does; beyond full scale it is the end of the range.
TEST(SoundBlaster, RecordedSamplesRoundHalvesAwayFromZeroAndClipAtFullScale)
{
    const std::vector<uint8_t> mono8 = {0x42, 0xAC, 0x44, 0xCC, 0x00, 0xFF, 0x07};
    const std::vector<uint8_t> mono16_signed = {0x42, 0xAC, 0x44, 0xBC, 0x10, 0xFF, 0x07};
    struct Case {
        // Rounding comes before the 128 offset is added: -64.5 goes to -65, stored as 63, whereas
        // rounding 63.5 afterwards would give 64.
        float level;
        int channel;
        // A reference to one of the two vectors above, which must outlive the cases.
        const std::vector<uint8_t>& commands;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {64.5f / 128, 1, mono8, {193}},
        {-64.5f / 128, 1, mono8, {63}},
        {63.5f / 128, 1, mono8, {192}},
        {2.0f, 1, mono8, {255}},
        {-2.0f, 1, mono8, {0}},
        {16384.5f / 32768, 5, mono16_signed, {0x01, 0x40}},
        {-16384.5f / 32768, 5, mono16_signed, {0xFF, 0xBF}},
        {1.5f, 5, mono16_signed, {0xFF, 0x7F}},
    };
    for (auto& c : cases) {
        // Both sides get the same level, so the mono mean leaves it unchanged.
        DspFixture f(CardModel::sb16, constant_wave(c.level, c.level));
        program_dma(c.channel, 0x54, buffer, 0xFFFF);
        f.write(c.commands);
        f.wait_us(3000);
        EXPECT_EQ(std::vector<uint8_t>(f.at(buffer), f.at(buffer + (uint32_t)c.bytes.size())), c.bytes) << c.level;
    }
}

// The mixer's line-in level scales the sound before the converter, so a
// level set too high clips where the converter does.
TEST(SoundBlaster, TheMixersLevelComesBeforeTheConverterWhichClips)
{
    const std::vector<uint8_t> mono8 = {0x42, 0xAC, 0x44, 0xCC, 0x00, 0xFF, 0x07};
    // clang-format off
    struct Case { double db; uint8_t byte; } cases[] = {
        {0, 166},                       // 0.3 of full scale: 38.4 steps over the middle
        {20 * std::log10(2.0), 205},    // twice that
        {-20 * std::log10(2.0), 147},   // half
        {12, 255},                      // 1.19 of full scale: the converter's top
        {40, 255},
    };
    // clang-format on
    for (auto& c : cases) {
        DspFixture f(CardModel::sb16, constant_wave(0.3f, 0.3f));
        f.dsp->input_level().set_db(c.db);
        program_dma(1, 0x54, buffer, 0xFFFF);
        f.write(mono8);
        f.wait_us(3000);
        EXPECT_EQ(*f.at(buffer), c.byte) << c.db << " dB";
        EXPECT_EQ(*f.at(buffer + 50), c.byte) << c.db << " dB";
    }
}

TEST(SoundBlaster, RecordsAtTheProgrammedRateWhileTheLineInKeepsItsOwn)
{
    struct Case {
        const char* what;
        CardModel model;
        std::vector<uint8_t> commands;
        // Counts both channels, so 44100 stereo is 88200. A time constant gives a period of 256
        // less its value in microseconds: 234 means 22 us, or 45454 a second.
        uint64_t samples_a_second;
    } cases[] = {
        {"41h 44100 stereo", CardModel::sb16, {0x41, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0xFF}, 88200},
        {"42h 22050 mono", CardModel::sb16, {0x42, 0x56, 0x22, 0xCC, 0x00, 0xFF, 0xFF}, 22050},
        {"time constant 234", CardModel::sbpro, {0x40, 0xEA, 0x48, 0xFF, 0xFF, 0x2C}, 45454},
        {"time constant 211", CardModel::sb2, {0x40, 0xD3, 0x48, 0xFF, 0xFF, 0x2C}, 22222},
    };
    for (auto& c : cases) {
        DspFixture f(c.model);
        // The auto-initialising channel starts again at the buffer after 65536 bytes, so the 88200
        // of the stereo case do not run out of room.
        program_dma(1, 0x54, buffer, 0xFFFF);
        f.write(c.commands);
        f.wait_us(1000000);
        // Within the last slice of work, which is still to come.
        EXPECT_NEAR((double)f.moved(), (double)c.samples_a_second, c.samples_a_second * 0.002) << c.what;
        EXPECT_NEAR((double)f.input->frames_read, 44100, 44100 * 0.002) << c.what;
    }
}

TEST(SoundBlaster, ResamplesATone)
{
    // Sample k of 45454.5 a second shows the tone at time k / 45454.5 s.
    DspFixture f(CardModel::sbpro, tone_wave(1000, 0.5f));
    program_dma(1, 0x54, buffer, 0xFFFF);
    f.write({0x40, 0xEA, 0x48, 0xFF, 0xFF, 0x2C});
    f.wait_us(10000);
    // 10 ms at 22 us a sample is about 454 samples, so the 400 compared have all been written.
    for (int k = 0; k < 400; k++) {
        double expected = 128 + 64 * std::sin(2 * M_PI * 1000 * k / (1e6 / 22));
        ASSERT_NEAR(*f.at(buffer + k), expected, 1.0) << "sample " << k;
    }
}

TEST(SoundBlaster, OneInterruptPerBlockOnTime)
{
    DspFixture f;
    program_dma(1, 0x54, buffer, 2047);
    f.write({0x42, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0x07});  // 2048 bytes = 1024 frames
    // Taken right after the last length byte, the write that starts the transfer.
    uint64_t start = f.now_us();
    f.wait_us(3 * 23220 + 100);
    // Block k ends when its last sample is due: ceil(2048 k * 1e6 / 88200).
    ASSERT_EQ(irq_times.size(), 3u);
    EXPECT_EQ(irq_times[0] - start, 23220u);
    EXPECT_EQ(irq_times[1] - start, 46440u);
    EXPECT_EQ(irq_times[2] - start, 69660u);
}

TEST(SoundBlaster, NoFurtherInterruptUntilAcknowledgedAndTheTransferWaits)
{
    DspFixture f;
    acknowledge_in_handler = false;
    program_dma(1, 0x54, buffer, 2047);
    f.write({0x42, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0x07});
    f.wait_us(100000);
    EXPECT_EQ(irq_times.size(), 1u);
    // The second block is moved in full, but its interrupt cannot be raised while the first is
    // pending, so the third does not begin.
    EXPECT_EQ(f.moved(), 4096u) << "halted at the end of the second block";
    port_in(base + 0xE);  // the acknowledgement: the waiting block's interrupt comes at once
    uint64_t acked = f.now_us();
    f.machine.enter();
    ASSERT_EQ(irq_times.size(), 2u);
    EXPECT_EQ(irq_times[1], acked);
    // The second interrupt ran with the flag still false, so it needs the read below by hand
    // before the third block can start.
    acknowledge_in_handler = true;
    port_in(base + 0xE);
    f.wait_us(23220);
    EXPECT_EQ(irq_times.size(), 3u);
    EXPECT_EQ(f.moved(), 6144u);
}

TEST(SoundBlaster, AMaskedChannelStallsTheBlockUntilUnmasked)
{
    DspFixture f(CardModel::sb16, constant_wave(0.5f, 0.5f));
    // The last argument leaves the channel masked.
    program_dma(1, 0x54, buffer, 2047, false);
    f.write({0x42, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0x07});
    f.wait_us(60000);
    EXPECT_EQ(f.moved(), 0u);
    EXPECT_TRUE(irq_times.empty());
    // Recorded data would be 192 and even silence 128, so 0 shows that nothing was written.
    EXPECT_EQ(*f.at(buffer), 0);
    port_out(0x0A, 0x01);
    uint64_t unmasked = f.now_us();
    f.wait_us(30000);
    ASSERT_EQ(irq_times.size(), 1u);
    EXPECT_NEAR((double)(irq_times[0] - unmasked), 23220, 2) << "a whole block after the unmask";
    EXPECT_EQ(*f.at(buffer), 192);
}

TEST(SoundBlaster, SixteenBitTransfersUseTheHighChannelAndTheirOwnAcknowledgement)
{
    DspFixture f;
    dos_set_vector(0x0D, card_handler16);
    program_dma(1, 0x54, buffer, 0xFFFF);  // the 8-bit channel: not what Bxh uses
    f.write({0x42, 0xAC, 0x44, 0xBC, 0x30, 0xFF, 0x07});
    f.wait_us(30000);
    EXPECT_EQ(f.moved(), 0u);
    // The command given earlier is still waiting, and goes ahead once its own channel is
    // programmed. The count is in words here: 2048 words are 1024 stereo frames, again 23220 us.
    program_dma(5, 0x54, buffer, 2047);
    f.wait_us(2 * 23220);
    EXPECT_EQ(irq_times.size(), 2u) << "acknowledged at base+0xF";
}

TEST(SoundBlaster, PlayingTakesTheDataAtItsRateSingleCycleEndsAfterOneBlock)
{
    DspFixture f(CardModel::sb2);
    program_dma(1, 0x48, buffer, 511);
    // D1h turns the speaker on, time constant 0xD3 (211) sets 256 - 211 = 45 us a sample, and 14h
    // plays one block of 0x01FF + 1 bytes.
    f.write({0xD1, 0x40, 0xD3, 0x14, 0xFF, 0x01});  // 512 bytes at 45 us each
    uint64_t start = f.now_us();
    f.wait_us(100000);
    ASSERT_EQ(irq_times.size(), 1u);
    EXPECT_EQ(irq_times[0] - start, 512u * 45);
    EXPECT_EQ(f.moved(), 512u);
    EXPECT_EQ(f.machine.dma.next_address(1), buffer + 512);
    EXPECT_FALSE(f.dsp->transferring());
    EXPECT_EQ(f.input->frames_read, 0u) << "playing records nothing";
}

TEST(SoundBlaster, PauseHoldsTheTransferAndContinueResumesIt)
{
    DspFixture f;
    program_dma(1, 0x54, buffer, 0xFFFF);
    f.write({0x42, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0xFF});
    f.wait_us(10000);
    f.write(0xD0);
    uint64_t paused = f.moved();
    // 10 ms at 88200 bytes a second is 882.
    EXPECT_NEAR((double)paused, 882, 2);
    f.wait_us(50000);
    EXPECT_EQ(f.moved(), paused);
    f.write(0xD4);
    f.wait_us(10000);
    EXPECT_NEAR((double)f.moved(), 2 * 882, 3);
}

TEST(SoundBlaster, OlderCardsIgnoreTheDsp4CommandsAndAliasTheOddPorts)
{
    DspFixture f(CardModel::sbpro);
    program_dma(1, 0x54, buffer, 0xFFFF);
    f.write(0x41);  // no 41h and no Cxh before DSP 4: ignored without operands
    f.write(0xCC);
    // Had CCh been waiting for operands, it would have swallowed this byte and no version would
    // come back.
    f.write(0xE1);
    EXPECT_EQ(f.read(), 3);
    EXPECT_EQ(port_in(base + 0xB), 2) << "2x0B reads as 2x0A";
    f.wait_us(10000);
    EXPECT_EQ(f.moved(), 0u);
}

// A card and the parts it needs, on a virtual clock moved by the test: at(t)
// jumps to t and runs every piece of timed work due by then.
struct CardParts {
    FakeHost host;
    Clock clock{host};
    EventQueue events;
    PortBus ports;
    PhysicalMemory memory;
    Cpu cpu;
    InterruptControllers pic{ports, cpu};
    DmaControllers dma{ports, memory};
    SyntheticInput input{constant_wave(0.5f, 0.5f)};
    SoundBlaster dsp{ports, clock, events, dma, pic, card_config(CardModel::sb16), &input};
    uint64_t now = 0;
    uint64_t at(uint64_t t)
    {
        clock.wait_until_us(t);
        events.run_due(t);
        return now = t;
    }
    auto named() { return std::tie(ports, memory, pic, input, dsp, now); }
};

// The card built from its parts alone, on a virtual clock moved by the test:
// reset, a single-cycle recording into memory through DMA, and the line
// raised at the block's end, which the PIC latches.
TEST(SoundBlaster, BuiltFromItsPartsAloneOnAFakeClock)
{
    CardParts parts;
    auto [ports, memory, pic, input, dsp, now] = parts.named();  // references into parts
    auto at = [&](uint64_t t) { return parts.at(t); };
    ports.out(base + 0x6, 1, at(0));
    ports.out(base + 0x6, 0, at(1));
    EXPECT_EQ(ports.in(base + 0xE, at(2)) & 0x80, 0) << "no answer yet";
    EXPECT_EQ(ports.in(base + 0xE, at(1 + SoundBlaster::reset_answer_us)) & 0x80, 0x80);
    EXPECT_EQ(ports.in(base + 0xA, at(now + 1)), 0xAA);

    // Channel 1, single cycle, to memory at 0x180000: 64 bytes.
    const std::pair<uint16_t, uint8_t> program[] = {
        {0x0A, 0x05}, {0x0C, 0}, {0x0B, 0x45}, {0x02, 0}, {0x02, 0}, {0x03, 63}, {0x03, 0}, {0x83, 0x18}, {0x0A, 0x01},
    };
    for (auto [port, value] : program) ports.out(port, value, at(now + 1));
    // 44100 Hz, 8-bit mono unsigned input, 64 samples.
    for (uint8_t b : {0x42, 0xAC, 0x44, 0xCC, 0x00, 63, 0}) ports.out(base + 0xC, b, at(now + 1));
    EXPECT_EQ(pic.master().irr() & 0x20, 0) << "the block has not ended";
    at(now + 64 * 1000000ull / 44100 + SoundBlaster::slice_us);
    EXPECT_EQ(dsp.units_moved(), 64u);
    EXPECT_EQ(*memory.at(buffer), 192);  // 0.5 as 8-bit unsigned
    EXPECT_EQ(*memory.at(buffer + 63), 192);
    EXPECT_EQ(*memory.at(buffer + 64), 0);
    EXPECT_EQ(dsp.interrupts_raised(), 1u);
    EXPECT_EQ(pic.master().irr() & 0x20, 0x20) << "line 5 latched";
}

// Each read of the line-in says when its last frame was sampled: the slices
// of a card whose clock jumped run late, in a burst, and keep their times; a
// block that waited for its acknowledgement shows as a gap in them.
TEST(SoundBlaster, TheLineInsReadsSayWhenTheirFramesWereSampled)
{
    CardParts parts;
    auto [ports, memory, pic, input, dsp, now] = parts.named();  // references into parts
    auto at = [&](uint64_t t) { return parts.at(t); };
    // Channel 1, auto-init, 2048 bytes; 44100 Hz 8-bit stereo: blocks of 1024 frames, 23.2 ms.
    const std::pair<uint16_t, uint8_t> program[] = {
        {0x0A, 0x05}, {0x0C, 0},    {0x0B, 0x55}, {0x02, 0},    {0x02, 0},
        {0x03, 0xFF}, {0x03, 0x07}, {0x83, 0x18}, {0x0A, 0x01},
    };
    for (auto [port, value] : program) ports.out(port, value, at(now + 1));
    for (uint8_t b : {0x42, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0x07}) ports.out(base + 0xC, b, at(now + 1));
    const uint64_t start = now;
    at(start + 100000);  // one jump: every slice of the 100 ms runs now
    EXPECT_EQ(dsp.units_moved(), 4096u) << "the second block waits for the first's acknowledgement";
    ASSERT_GT(input.stamps.size(), 10u);
    for (auto& s : input.stamps) {
        // The last frame read is one past the last sampled: the line-in holds a neighbour.
        double due_us = (double)start + (double)(s.frames_end - 1) * 1e6 / 44100;
        ASSERT_NEAR((double)s.last_us, due_us, 25.0) << "after " << s.frames_end << " frames";
    }
    input.stamps.clear();
    ports.in(base + 0xE, at(start + 150000));
    const uint64_t acknowledged = now;
    ports.in(base + 0xE, at(now + 1));
    at(now + 10000);
    ASSERT_FALSE(input.stamps.empty());
    EXPECT_GT(input.stamps.front().last_us, acknowledged) << "sampled again from the acknowledgement on";
    EXPECT_LT(input.stamps.front().last_us, acknowledged + SoundBlaster::slice_us + 100);
}

}  // namespace
