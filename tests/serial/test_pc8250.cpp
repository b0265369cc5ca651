// The 8250 back end's register work on a simulated PC: divisors, line control values,
// interrupt controller masks, vectors, the bounded transmit wait and port selection.
#include <gtest/gtest.h>

#include "serial/simpc.h"
#include "terminal/serial/pc8250.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"

namespace {

void oldhandler3() {}
void oldhandler4() {}

class Pc8250 : public ::testing::Test {
  protected:
    explicit Pc8250(std::uint16_t base = 0x3F8) : pc(base) {}
    void SetUp() override {
        SError.store(0);
        serialbackend(&pc8250serial(pc));
    }
    void TearDown() override { serialbackend(nullptr); }
    SimPc pc;
};

TEST_F(Pc8250, SpeedProgramsTheDivisorAndKeepsLineControl) {
    struct Case {
        int speed;
        std::uint8_t low, high;
    };
    const Case cases[] = {
        {9600, 0x0C, 0x00}, {19200, 0x06, 0x00}, {2400, 0x30, 0x00}, {300, 0x80, 0x01}};
    ASSERT_EQ(pc8250::SetPort(1), 0);
    for (const Case &c : cases) {
        pc.lcr = 0x1B;
        pc.writes.clear();
        EXPECT_EQ(pc8250::SetSpeed(c.speed), 0);
        EXPECT_EQ(pc.dll, c.low) << c.speed;
        EXPECT_EQ(pc.dlm, c.high) << c.speed;
        EXPECT_EQ(pc.lcr, 0x1B) << "line control left as found";
        // DLAB set, the two latch bytes, line control back.
        ASSERT_EQ(pc.writes.size(), 4u);
        EXPECT_EQ(pc.writes[0], std::make_pair(std::uint16_t(0x3FB), std::uint8_t(0x9B)));
        EXPECT_TRUE(pc.interrupts);
    }
}

TEST_F(Pc8250, SpeedRefusals) {
    EXPECT_EQ(pc8250::SetSpeed(9600), -1); // no port selected
    ASSERT_EQ(pc8250::SetPort(1), 0);
    EXPECT_EQ(pc8250::SetSpeed(0), -1);
    EXPECT_EQ(pc8250::SetSpeed(-9600), -1);
    EXPECT_TRUE(pc.writes.empty());
}

TEST_F(Pc8250, LineControlValues) {
    ASSERT_EQ(pc8250::SetPort(1), 0);
    struct Case {
        int parity, bits, stop, result;
        std::uint8_t lcr;
    };
    const Case cases[] = {
        {0, 8, 1, 0, 0x03},   {8, 7, 1, 0, 0x0A},   {24, 7, 2, 0, 0x1E}, {0, 5, 1, 0, 0x00},
        {16, 8, 1, -1, 0x55}, {0, 4, 1, -1, 0x55},  {0, 9, 1, -1, 0x55}, {0, 8, 3, -1, 0x55},
        {0, 8, 0, -1, 0x55},  {25, 8, 1, -1, 0x55},
    };
    for (const Case &c : cases) {
        pc.lcr = 0x55;
        pc.writes.clear();
        EXPECT_EQ(pc8250::SetOthers(c.parity, c.bits, c.stop), c.result)
            << c.parity << "," << c.bits << "," << c.stop;
        EXPECT_EQ(pc.lcr, c.lcr) << c.parity << "," << c.bits << "," << c.stop;
        if (c.result != 0) {
            EXPECT_TRUE(pc.writes.empty()) << "nothing written";
        }
    }
    pc8250::usehardware(&pc); // forget the port
    EXPECT_EQ(pc8250::SetOthers(0, 8, 1), -1);
}

TEST_F(Pc8250, PortSelectionFailuresLeavePortbase) {
    ASSERT_EQ(SetSerial(2, 9600, 0, 8, 1), 0);
    EXPECT_EQ(pc8250::portbase, 0x2F8);
    pc.writes.clear();
    EXPECT_EQ(SetSerial(3, 9600, 0, 8, 1), -1);
    EXPECT_EQ(SetSerial(0, 9600, 0, 8, 1), -1);
    EXPECT_EQ(pc8250::portbase, 0x2F8);
    pc.bios[0] = 0;
    EXPECT_EQ(SetSerial(1, 9600, 0, 8, 1), -1);
    EXPECT_EQ(pc8250::portbase, 0x2F8);
    EXPECT_TRUE(pc.writes.empty());
}

TEST_F(Pc8250, SetSerialStopsAtTheFirstFailingStep) {
    pc.lcr = 0x07;
    EXPECT_EQ(SetSerial(1, 0, 0, 8, 1), -1); // speed refused: the format is not written
    EXPECT_EQ(pc.lcr, 0x07);
    EXPECT_EQ(SetSerial(1, 9600, 16, 8, 1), -1); // speed written, format refused
    EXPECT_EQ(pc.dll, 0x0C);
    EXPECT_EQ(pc.lcr, 0x07);
    EXPECT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    EXPECT_EQ(pc.lcr, 0x03);
    // Set-up touches neither the modem control, the interrupt enable, the controller
    // nor the vectors.
    EXPECT_EQ(pc.mcr, 0);
    EXPECT_EQ(pc.ier, 0);
    EXPECT_EQ(pc.imr, 0xB8);
    EXPECT_EQ(pc.vectors[0x0B], nullptr);
}

class Pc8250Com2 : public Pc8250 {
  protected:
    Pc8250Com2() : Pc8250(0x2F8) {}
};

TEST_F(Pc8250, OpeningCom1UnmasksIrq4AndClosingMasksBoth) {
    pc.imr = 0xFF;
    pc.vectors[0x0B] = oldhandler3;
    pc.vectors[0x0C] = oldhandler4;
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    EXPECT_EQ(pc.imr, 0xEF);
    EXPECT_EQ(pc.ier, 0x01);
    EXPECT_EQ(pc.mcr, 0x0B); // OUT2, DTR, RTS
    EXPECT_EQ(pc.vectors[0x0B], &pc8250::com_int);
    EXPECT_EQ(pc.vectors[0x0C], &pc8250::com_int);
    EXPECT_EQ(pc8250::oldvects[0], &oldhandler3);
    EXPECT_EQ(pc8250::oldvects[1], &oldhandler4);
    pc.imr = 0x00; // whatever else opened meanwhile, closing masks IRQ3 and IRQ4
    closeserial();
    EXPECT_EQ(pc.imr, 0x18);
    EXPECT_EQ(pc.ier, 0);
    EXPECT_EQ(pc.mcr, 0);
    EXPECT_EQ(pc.vectors[0x0B], &oldhandler3);
    EXPECT_EQ(pc.vectors[0x0C], &oldhandler4);
    EXPECT_TRUE(pc.interrupts);
}

TEST_F(Pc8250Com2, OpeningCom2UnmasksIrq3AndClosingMasksBoth) {
    pc.imr = 0xFF;
    ASSERT_EQ(SetSerial(2, 9600, 0, 8, 1), 0);
    initserial();
    EXPECT_EQ(pc.imr, 0xF7);
    EXPECT_TRUE(pc.receive('Z')); // IRQ3 goes to the handler
    EXPECT_EQ(getccb(), 'Z');
    pc.imr = 0x00;
    closeserial();
    EXPECT_EQ(pc.imr, 0x18);
    EXPECT_FALSE(pc.receive('Q'));
}

TEST_F(Pc8250, InterruptTakesOneByteAndAlwaysSignalsEndOfInterrupt) {
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    ASSERT_TRUE(pc.receive('a'));
    EXPECT_EQ(pc.eois, 1);
    EXPECT_TRUE(pc.interrupts);
    // Another identification: nothing is read, the end of interrupt is still sent.
    pc.iir = 0x02;
    pc.rbr = 'b';
    pc8250::com_int();
    EXPECT_EQ(pc.eois, 2);
    EXPECT_EQ(getccb(), 'a');
    EXPECT_EQ(getccb(), -1);
}

TEST_F(Pc8250, BreakPathStopsReceptionAndKeepsTheVectors) {
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    i_disable();
    EXPECT_EQ(pc.imr & 0x18, 0x18);
    EXPECT_EQ(pc.ier, 0);
    EXPECT_EQ(pc.mcr, 0x03); // OUT2 off, DTR and RTS as they were
    EXPECT_EQ(pc.vectors[0x0C], &pc8250::com_int);
    EXPECT_FALSE(pc.receive('x'));
}

TEST_F(Pc8250, SerialOutWaitsForTheTransmitter) {
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    pc.mcr = 0x1F;
    EXPECT_EQ(SerialOut('h'), 0);
    EXPECT_EQ(pc.mcr, 0x0B);
    ASSERT_EQ(pc.sent.size(), 1u);
    EXPECT_EQ(pc.sent[0], 'h');

    pc.txready = false;
    pc.lsrreads = 0;
    EXPECT_EQ(SerialOut('i'), -1);
    EXPECT_EQ(pc.lsrreads, 65535);
    EXPECT_EQ(pc.sent.size(), 1u); // nothing written
    closeserial();
}

TEST_F(Pc8250, SerialOutWithoutAPortWritesNothing) {
    EXPECT_EQ(SerialOut('x'), -1);
    EXPECT_TRUE(pc.writes.empty());
}

// A BREAK: the line control register's break bit (0x40) is set for breakms, with
// interrupts on meanwhile so that reception goes on, and the register is put back as it
// was; the line format stays.
TEST_F(Pc8250, BreakHoldsTheBreakBitForItsTime) {
    ASSERT_EQ(SetSerial(1, 9600, 24, 7, 2), 0);
    initserial();
    ASSERT_EQ(pc.lcr, 0x1E);
    EXPECT_EQ(SerialBreak(), 0);
    ASSERT_EQ(pc.waits.size(), 1u);
    EXPECT_EQ(pc.waits[0].ms, breakms);
    EXPECT_EQ(pc.waits[0].lcr, 0x1E | 0x40);
    EXPECT_TRUE(pc.waits[0].interrupts);
    EXPECT_EQ(pc.lcr, 0x1E);
    EXPECT_TRUE(pc.interrupts);
    EXPECT_TRUE(pc.receive('z'));
    EXPECT_EQ(getccb(), 'z');
    closeserial();
}

TEST_F(Pc8250, BreakRefusals) {
    // No port selected: nothing is written.
    EXPECT_EQ(SerialBreak(), -1);
    EXPECT_TRUE(pc.writes.empty());
    // A transmitter that never empties: the line is left alone after the bounded wait.
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    pc.txready = false;
    pc.lsrreads = 0;
    pc.writes.clear();
    EXPECT_EQ(SerialBreak(), -1);
    EXPECT_EQ(pc.lsrreads, 65535);
    EXPECT_TRUE(pc.writes.empty());
    EXPECT_TRUE(pc.waits.empty());
    closeserial();
}

} // namespace
