// The two 8259s: latching, priority, in-service, EOI, the cascade and what
// the BIOS does with a vector nobody handles.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "support/synthetic_card.h"

namespace {

std::vector<int> delivered;

// Records its vector and leaves the EOI to the test.
template <int Vector>
void record()
{
    delivered.push_back(Vector);
}

// Records and ends the interrupt on both controllers, as the driver does.
template <int Vector>
void record_and_end()
{
    delivered.push_back(Vector);
    port_out(0x20, 0x20);
    port_out(0xA0, 0x20);
}

struct PicFixture : BoardFixture {
    PicFixture() : pic(machine.pic) { delivered.clear(); }
    void out(uint16_t port, uint8_t value)
    {
        port_out(port, value);
        machine.enter();  // delivery comes at the next entry
    }
    InterruptControllers& pic;
};

TEST(Pic, RequestsWaitWhileMaskedAndComeInAtPriorityOrder)
{
    PicFixture f;
    dos_set_vector(0x09, record_and_end<0x09>);
    dos_set_vector(0x0B, record_and_end<0x0B>);
    dos_set_vector(0x0D, record_and_end<0x0D>);
    dos_set_vector(0x72, record_and_end<0x72>);
    f.out(0x21, 0xFF);
    f.out(0xA1, 0xFF);
    for (int irq : {5, 3, 10, 1}) f.pic.raise(irq);
    f.machine.enter();
    EXPECT_TRUE(delivered.empty());
    f.out(0xA1, 0x00);  // the second controller still waits for line 2
    EXPECT_TRUE(delivered.empty());
    f.out(0x21, 0x00);
    EXPECT_EQ(delivered, (std::vector<int>{0x09, 0x72, 0x0B, 0x0D}));
}

TEST(Pic, InServiceHoldsBackItselfAndLowerLinesUntilEoi)
{
    PicFixture f;
    dos_set_vector(0x0B, record<0x0B>);
    dos_set_vector(0x0D, record<0x0D>);
    dos_set_vector(0x0F, record<0x0F>);
    f.out(0x21, 0x00);
    f.pic.raise(5);
    f.machine.enter();
    f.pic.lower(5);
    f.pic.raise(5);
    f.pic.raise(7);
    f.machine.enter();
    EXPECT_EQ(delivered, (std::vector<int>{0x0D}));
    f.pic.raise(3);  // higher: comes in on top
    f.machine.enter();
    EXPECT_EQ(delivered, (std::vector<int>{0x0D, 0x0B}));
    EXPECT_EQ(f.pic.master().isr(), 0x28);
    f.out(0x20, 0x20);  // ends 3, the highest in service
    EXPECT_EQ(f.pic.master().isr(), 0x20);
    EXPECT_EQ(delivered.size(), 2u);
    f.out(0x20, 0x20);  // ends 5: its second request comes, 7 still waits
    EXPECT_EQ(delivered, (std::vector<int>{0x0D, 0x0B, 0x0D}));
    f.out(0x20, 0x65);  // specific EOI of 5
    EXPECT_EQ(delivered, (std::vector<int>{0x0D, 0x0B, 0x0D, 0x0F}));
    f.out(0x20, 0x20);
    f.out(0x20, 0x20);  // nothing in service: ignored
    EXPECT_EQ(f.pic.master().isr(), 0);
}

TEST(Pic, OnlyARisingEdgeMakesARequest)
{
    PicFixture f;
    dos_set_vector(0x0D, record_and_end<0x0D>);
    f.out(0x21, 0x00);
    f.pic.raise(5);
    f.pic.raise(5);
    f.machine.enter();
    f.machine.enter();
    EXPECT_EQ(delivered.size(), 1u);
    f.pic.lower(5);
    f.pic.raise(5);
    f.machine.enter();
    EXPECT_EQ(delivered.size(), 2u);
}

TEST(Pic, NoInterruptsWhileTheFlagIsClear)
{
    PicFixture f;
    dos_set_vector(0x0D, record_and_end<0x0D>);
    f.out(0x21, 0x00);
    disable();
    f.pic.raise(5);
    f.machine.enter();
    EXPECT_TRUE(delivered.empty());
    enable();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST(Pic, AVectorNobodyHandlesGetsItsLineMaskedAndEnded)
{
    PicFixture f;
    dos_set_vector(0x0B, record_and_end<0x0B>);
    f.out(0x21, 0x00);
    f.out(0xA1, 0x00);
    f.pic.raise(5);
    f.pic.raise(11);
    f.machine.enter();
    EXPECT_EQ(f.pic.master().imr(), 0x20);
    EXPECT_EQ(f.pic.slave().imr(), 0x08);
    EXPECT_EQ(f.pic.master().isr(), 0);
    EXPECT_EQ(f.pic.slave().isr(), 0);
    f.pic.raise(3);  // nothing left in service to hold it back
    f.machine.enter();
    EXPECT_EQ(delivered, (std::vector<int>{0x0B}));
}

TEST(Pic, LineTwoOfACardArrivesOnLineNineAndGoesOnToVector0A)
{
    PicFixture f;
    EXPECT_EQ(f.pic.master().imr(), InterruptControllers::boot_mask_master);
    EXPECT_EQ(f.pic.slave().imr() & 0x02, 0) << "line 9 open after boot";
    dos_set_vector(0x0A, record_and_end<0x0A>);
    f.pic.raise(2);
    f.machine.enter();
    EXPECT_EQ(delivered, (std::vector<int>{0x0A}));
    EXPECT_EQ(f.pic.master().isr(), 0);
    EXPECT_EQ(f.pic.slave().isr(), 0);
    EXPECT_EQ(f.pic.slave().imr(), InterruptControllers::boot_mask_slave);

    dos_set_vector(0x0A, nullptr);  // nobody there either: line 9 is silenced
    f.pic.lower(2);
    f.pic.raise(2);
    f.machine.enter();
    EXPECT_EQ(f.pic.slave().imr() & 0x02, 0x02);
    EXPECT_EQ(f.pic.master().isr(), 0);
}

TEST(Pic, ReadsRequestsOrInServiceAndTakesANewVectorBase)
{
    PicFixture f;
    dos_set_vector(0x0E, record<0x0E>);
    f.out(0x21, 0xBF);  // only line 6 open
    f.pic.raise(6);
    f.pic.raise(4);
    f.machine.enter();
    f.out(0x20, 0x0A);
    EXPECT_EQ(port_in(0x20), 0x10) << "IRR: 4 waits, masked";
    f.out(0x20, 0x0B);
    EXPECT_EQ(port_in(0x20), 0x40) << "ISR: 6 in service";
    EXPECT_EQ(port_in(0x21), 0xBF);

    dos_set_vector(0x51, record_and_end<0x51>);
    f.out(0x20, 0x11);
    for (uint8_t icw : {0x50, 0x04, 0x01}) f.out(0x21, icw);
    EXPECT_EQ(port_in(0x21), 0x00) << "initialisation opens every line";
    f.pic.lower(1);
    f.pic.raise(1);
    f.machine.enter();
    EXPECT_EQ(delivered, (std::vector<int>{0x0E, 0x51}));
}

// The pair built from its parts alone: a bus and a CPU, no machine.
TEST(Pic, BuiltFromABusAndACpuAlone)
{
    PortBus ports;
    Cpu cpu;
    InterruptControllers pic(ports, cpu);
    delivered.clear();
    cpu.set_vector(0x0D, record<0x0D>);
    pic.raise(5);
    EXPECT_EQ(cpu.deliver(), 0) << "line 5 is masked at boot";
    ports.out(0x21, InterruptControllers::boot_mask_master & ~0x20, 0);
    EXPECT_EQ(cpu.deliver(), 1);
    EXPECT_EQ(delivered, std::vector<int>{0x0D});
    EXPECT_EQ(ports.in(0x21, 0), InterruptControllers::boot_mask_master & ~0x20);
    EXPECT_EQ(pic.master().isr(), 0x20);
    ports.out(0x20, 0x20, 0);  // EOI
    EXPECT_EQ(pic.master().isr(), 0);
}

}  // namespace
