// The two 8237s at port level, and the transfers a device makes through them.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/pc.h"
#include "support/synthetic_card.h"

namespace {

struct DmaFixture : BoardFixture {
    DmaFixture() : dma(machine.dma) {}

    uint8_t* memory(uint32_t at) { return machine.memory.at(at); }
    DmaControllers& dma;
};

std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), 1);
    return v;
}

TEST(Dma, AChannelStaysMaskedUntilAProgramUnmasksIt)
{
    DmaFixture f;
    auto data = counting(4);
    for (int channel : {0, 1, 2, 3, 5, 6, 7}) EXPECT_EQ(f.dma.transfer(channel, data.data(), 4), 0u) << channel;
}

TEST(Dma, SingleCycleWritesItsCountAndMasksItselfAtTerminalCount)
{
    DmaFixture f;
    program_dma(1, 0x44, 0x123400, 9);  // single, write to memory: 10 transfers
    auto data = counting(16);
    EXPECT_EQ(f.dma.transfer(1, data.data(), 16), 10u);
    for (int i = 0; i < 10; i++) EXPECT_EQ(*f.memory(0x123400 + i), i + 1);
    EXPECT_EQ(*f.memory(0x12340A), 0) << "nothing after the count";
    EXPECT_TRUE(f.dma.channel(1).masked);
    EXPECT_EQ(f.dma.transfer(1, data.data(), 1), 0u);

    // What a program reads back: one past the end, count 0xFFFF, TC once.
    port_out(0x0C, 0);
    uint16_t address = port_in(0x02) | port_in(0x02) << 8;
    uint16_t count = port_in(0x03) | port_in(0x03) << 8;
    EXPECT_EQ(address, 0x340A);
    EXPECT_EQ(count, 0xFFFF);
    EXPECT_EQ(port_in(0x08) & 0x0F, 0x02);
    EXPECT_EQ(port_in(0x08) & 0x0F, 0x00) << "the read clears it";
}

TEST(Dma, AutoInitialisationReloadsAndKeepsGoing)
{
    DmaFixture f;
    program_dma(3, 0x54, 0x200000, 3);  // 4 bytes, again and again
    auto data = counting(10);
    EXPECT_EQ(f.dma.transfer(3, data.data(), 10), 10u);
    EXPECT_FALSE(f.dma.channel(3).masked);
    // 1..4, 5..8, then 9 and 10 over the first two.
    EXPECT_EQ((std::vector<uint8_t>(f.memory(0x200000), f.memory(0x200004))), (std::vector<uint8_t>{9, 10, 7, 8}));
    EXPECT_EQ(f.dma.next_address(3), 0x200002u);
}

TEST(Dma, ReadingFromMemoryGivesTheDeviceTheBytes)
{
    DmaFixture f;
    for (int i = 0; i < 4; i++) *f.memory(0x150000 + i) = (uint8_t)(0xA0 + i);
    program_dma(0, 0x48, 0x150000, 3);
    std::vector<uint8_t> got(4);
    EXPECT_EQ(f.dma.transfer(0, got.data(), 4), 4u);
    EXPECT_EQ(got, (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
}

TEST(Dma, AddressesWrapInsideTheirPage)
{
    DmaFixture f;
    auto data = counting(8);
    program_dma(1, 0x44, 0x12FFFE, 3);  // bytes: 64 KiB page 0x12
    f.dma.transfer(1, data.data(), 4);
    EXPECT_EQ(*f.memory(0x12FFFF), 2);
    EXPECT_EQ(*f.memory(0x120000), 3);
    EXPECT_EQ(*f.memory(0x130000), 0);

    program_dma(5, 0x44, 0x15FFFC, 3);  // words: the 128 KiB page 0x14..0x15
    f.dma.transfer(5, data.data(), 4);
    EXPECT_EQ(*f.memory(0x15FFFE), 3);
    EXPECT_EQ(*f.memory(0x15FFFF), 4);
    EXPECT_EQ(*f.memory(0x140000), 5) << "the third word wrapped";
    EXPECT_EQ(*f.memory(0x160000), 0);
}

TEST(Dma, WordChannelsCountWordsAndIgnoreTheLowPageBit)
{
    DmaFixture f;
    program_dma(6, 0x44, 0x230010, 1);  // two words; page 0x23 means 0x22 with address bit 16 set
    auto data = counting(8);
    EXPECT_EQ(f.dma.transfer(6, data.data(), 4), 2u);
    EXPECT_EQ((std::vector<uint8_t>(f.memory(0x230010), f.memory(0x230014))), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(f.dma.terminal_count_seen(6));
}

TEST(Dma, MaskRegistersAndMasterClear)
{
    DmaFixture f;
    port_out(0x0E, 0);  // clear all masks on the first controller
    for (int c = 0; c < 4; c++) EXPECT_FALSE(f.dma.channel(c).masked) << c;
    EXPECT_TRUE(f.dma.channel(5).masked);
    port_out(0xDE, 0x0A);  // write all masks: 5 and 7 masked, 4 and 6 open
    EXPECT_FALSE(f.dma.channel(6).masked);
    EXPECT_TRUE(f.dma.channel(7).masked);
    port_out(0x0D, 0);
    for (int c = 0; c < 4; c++) EXPECT_TRUE(f.dma.channel(c).masked) << c;
}

// The pair built from its parts alone: a bus and memory, no machine.
TEST(Dma, BuiltFromABusAndMemoryAlone)
{
    PortBus ports;
    PhysicalMemory memory;
    DmaControllers dma(ports, memory);
    const std::pair<uint16_t, uint8_t> program[] = {
        {0x0A, 0x05}, {0x0C, 0}, {0x0B, 0x45}, {0x02, 0x00}, {0x02, 0x34},
        {0x03, 3},    {0x03, 0}, {0x83, 0x12}, {0x0A, 0x01},
    };
    for (auto [port, value] : program) ports.out(port, value, 0);
    auto data = counting(8);
    EXPECT_EQ(dma.transfer(1, data.data(), 8), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(*memory.at(0x123400 + i), i + 1);
    EXPECT_TRUE(dma.terminal_count_seen(1));
}

// A transfer moves its units in runs, each up to terminal count or the end of
// the page: in every mode one call leaves memory, the device's bytes and the
// channel as the same units moved one at a time do.
TEST(Dma, OneCallMovesWhatUnitsOneAtATimeDo)
{
    struct Case {
        int channel;
        uint8_t mode;
        uint32_t physical;
        uint16_t count;
        size_t units;
    };
    const Case cases[] = {
        {1, 0x44, 0x12FFF0, 40, 100},        // up, single: wraps, stops at terminal count
        {1, 0x54, 0x20FFF8, 20, 200},        // up, auto: wraps, reloads again and again
        {1, 0x64, 0x120008, 30, 100},        // down, single: wraps below the page's start
        {1, 0x74, 0x120004, 9, 50},          // down, auto
        {0, 0x48, 0x15FFFA, 12, 30},         // from memory, up
        {0, 0x58, 0x150005, 7, 40},          // from memory, auto
        {0, 0x68, 0x150003, 10, 40},         // from memory, down
        {5, 0x44, 0x15FFF0, 20, 50},         // words: wrap inside the 128 KiB page
        {5, 0x74, 0x140006, 9, 50},          // words, down, auto
        {6, 0x58, 0x23FFF8, 8, 60},          // words from memory, auto
        {3, 0x40, 0x200000, 5, 20},          // verify: no bytes move either way
        {1, 0x44, 0x300000, 0xFFFF, 70000},  // the largest count, in one call
    };
    struct Outcome {
        size_t moved = 0;
        std::vector<uint8_t> page, device;
        uint16_t address = 0, count = 0;
        bool masked = false, terminal_count = false;
    };
    auto run = [](const Case& c, bool one_call) {
        PortBus ports;
        PhysicalMemory memory;
        DmaControllers dma(ports, memory);
        bool words = c.channel >= 4;
        size_t unit_bytes = words ? 2 : 1;
        uint32_t page_base = c.physical & (words ? 0xFE0000 : 0xFF0000);
        uint32_t page_bytes = words ? 0x20000 : 0x10000;
        for (uint32_t i = 0; i < page_bytes; i++) *memory.at(page_base + i) = (uint8_t)(i * 7 + 3);
        int n = c.channel & 3;
        uint16_t offset = (uint16_t)(words ? c.physical >> 1 : c.physical);
        uint16_t mask = words ? 0xD4 : 0x0A, address = (uint16_t)(words ? 0xC0 + 4 * n : 2 * n);
        const uint16_t page_ports[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
        const std::pair<uint16_t, uint8_t> program[] = {
            {mask, (uint8_t)(0x04 | n)},
            {(uint16_t)(words ? 0xD8 : 0x0C), 0},
            {(uint16_t)(words ? 0xD6 : 0x0B), (uint8_t)(c.mode | n)},
            {address, (uint8_t)offset},
            {address, (uint8_t)(offset >> 8)},
            {(uint16_t)(address + (words ? 2 : 1)), (uint8_t)c.count},
            {(uint16_t)(address + (words ? 2 : 1)), (uint8_t)(c.count >> 8)},
            {page_ports[c.channel], (uint8_t)(c.physical >> 16)},
            {mask, (uint8_t)n},
        };
        for (auto [port, value] : program) ports.out(port, value, 0);
        Outcome o;
        o.device.resize(c.units * unit_bytes);
        for (size_t i = 0; i < o.device.size(); i++) o.device[i] = (uint8_t)(200 - i);
        if (one_call) o.moved = dma.transfer(c.channel, o.device.data(), c.units);
        else
            for (size_t i = 0; i < c.units; i++)
                o.moved += dma.transfer(c.channel, o.device.data() + i * unit_bytes, 1);
        o.page.assign(memory.at(page_base), memory.at(page_base + page_bytes));
        o.address = dma.channel(c.channel).address;
        o.count = dma.channel(c.channel).count;
        o.masked = dma.channel(c.channel).masked;
        o.terminal_count = dma.terminal_count_seen(c.channel);
        return o;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " mode " << std::hex << (int)c.mode);
        Outcome whole = run(c, true), units = run(c, false);
        EXPECT_EQ(whole.moved, units.moved);
        EXPECT_TRUE(whole.page == units.page) << "memory differs";
        EXPECT_TRUE(whole.device == units.device) << "the device's bytes differ";
        EXPECT_EQ(whole.address, units.address);
        EXPECT_EQ(whole.count, units.count);
        EXPECT_EQ(whole.masked, units.masked);
        EXPECT_EQ(whole.terminal_count, units.terminal_count);
    }
}

}  // namespace
