/*
 * Drives a PC serial chip through a PcHardware object, receiving by interrupt and sending by
 * polling. The state lives in namespace variables, so one port is served at a time. usehardware()
 * must come first; SetSerial() then finds the base address that register accesses build on, and
 * initserial() starts reception, after which com_int() moves received bytes into the ring. The
 * class at the end only forwards the back-end interface to these functions.
 */
#include "terminal/serial/pc8250.h"

#include "terminal/serial/ring.h"

namespace pc8250 {

std::uint16_t portbase = 0;
InterruptHandler oldvects[2] = {nullptr, nullptr};

namespace {

PcHardware *hw = nullptr;
bool vectssaved = false;

// UART register offsets.
constexpr std::uint16_t rbr = 0, thr = 0, dll = 0, ier = 1, dlm = 1, iir = 2, lcr = 3, mcr = 4,
                        lsr = 5;
// 8259 ports.
constexpr std::uint16_t picocw = 0x20, picimr = 0x21;
constexpr std::uint8_t eoi = 0x20;
constexpr int irq3vect = 0x0B, irq4vect = 0x0C;

std::uint8_t in(std::uint16_t offset) {
    return hw->inportb(std::uint16_t(portbase + offset));
}
void out(std::uint16_t offset, std::uint8_t v) {
    hw->outportb(std::uint16_t(portbase + offset), v);
}

} // namespace

void usehardware(PcHardware *h) {
    hw = h;
    portbase = 0;
    vectssaved = false;
}

int SetPort(int Port) {
    if (Port != 1 && Port != 2) return -1;
    // The BIOS keeps the base addresses of the first two ports as words at offsets 0 and 2; zero
    // means that no port was found, and portbase then keeps its old value.
    std::uint16_t base = hw->biosword(Port == 1 ? 0 : 2);
    if (base == 0) return -1;
    portbase = base;
    return 0;
}

int SetSpeed(int Speed) {
    // Speeds that give no usable divisor (0, negative, above 115200) are refused before
    // anything is divided or written.
    if (Speed <= 0 || Speed > 115200) return -1;
    // The division truncates: 9600 gives 12, and 110 gives 1047, written below as low byte 0x17
    // and high byte 0x04.
    std::int32_t divisor = 115200 / std::int32_t(Speed);
    if (portbase == 0) return -1;
    hw->disable();
    std::uint8_t c = in(lcr);
    // Bit 7 turns offsets 0 and 1 into the divisor latch. Interrupts stay off until the old value
    // is back, because com_int() would otherwise read the divisor instead of a received byte.
    out(lcr, std::uint8_t(c | 0x80));
    out(dll, std::uint8_t(divisor & 0xFF));
    out(dlm, std::uint8_t((divisor >> 8) & 0xFF));
    out(lcr, c);
    hw->enable();
    return 0;
}

int SetOthers(int Parity, int Bits, int StopBit) {
    if (portbase == 0 || Bits < 5 || Bits > 8 || (StopBit != 1 && StopBit != 2) ||
        (Parity != 0 && Parity != 8 && Parity != 24))
        return -1;
    // Parity already has its register bits in place: 8 data bits, no parity and 1 stop bit give 3;
    // 7 bits, even parity (24) and 1 stop bit give 2 + 24 = 26.
    std::uint8_t setting = std::uint8_t((Bits - 5) | (StopBit == 2 ? 4 : 0) | Parity);
    hw->disable();
    out(lcr, setting);
    hw->enable();
    return 0;
}

int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) {
    if (SetPort(Port) != 0) return -1;
    if (SetSpeed(Speed) != 0) return -1;
    if (SetOthers(Parity, Bits, StopBit) != 0) return -1;
    return 0;
}

void setvects() {
    // The old vectors must be read before com_int replaces them, since resvects() has no other
    // source for them.
    oldvects[0] = hw->getvect(irq3vect);
    oldvects[1] = hw->getvect(irq4vect);
    vectssaved = true;
    hw->setvect(irq3vect, com_int);
    hw->setvect(irq4vect, com_int);
}

void resvects() {
    if (!vectssaved) return; // nothing was installed, nothing to put back
    hw->setvect(irq3vect, oldvects[0]);
    hw->setvect(irq4vect, oldvects[1]);
    vectssaved = false;
}

void i_enable(int pnum) {
    hw->disable();
    out(mcr, std::uint8_t(in(mcr) | 0x08)); // OUT2: UART interrupt to the controller
    out(ier, 0x01);                         // received data available only
    std::uint8_t mask = hw->inportb(picimr);
    // A zero bit lets an interrupt line through: 0xEF clears bit 4 (IRQ4) for port 1, 0xF7 clears
    // bit 3 (IRQ3) for port 2, and the other lines keep their state.
    hw->outportb(picimr, std::uint8_t(pnum == 1 ? (mask & 0xEF) : (mask & 0xF7)));
    hw->enable();
}

void i_disable() {
    if (hw == nullptr || portbase == 0) return;
    hw->disable();
    hw->outportb(picimr, std::uint8_t(hw->inportb(picimr) | 0x18));
    out(ier, 0);
    out(mcr, std::uint8_t(in(mcr)&0xF7));
    hw->enable();
}

void comm_on() {
    int pnum = portbase == 0x3F8 ? 1 : 2;
    i_enable(pnum);
    out(mcr, std::uint8_t(in(mcr) | 0x03)); // DTR and RTS
}

void comm_off() {
    i_disable();
    out(mcr, 0);
}

void com_int() {
    // Entered with processor interrupts disabled.
    if ((in(iir)&0x07) == 0x04) ringput(in(rbr)); // ringput applies the overflow rule
    // Sent even when no byte was taken; without it the controller would hold back further
    // interrupts of this and lower priority.
    hw->outportb(picocw, eoi);
    hw->enable();
}

void initserial() {
    // The ring is emptied and the handler installed before comm_on() lets interrupts through, so
    // the first byte finds both ready.
    ringreset();
    setvects();
    comm_on();
}

int SerialOut(unsigned char x) {
    if (portbase == 0) return -1;
    // Sets DTR, RTS and OUT2 together; leaving out OUT2 (0x08) would cut off the receive
    // interrupt.
    out(mcr, 0x0B);
    std::int32_t timeout = 65535;
    while ((in(lsr)&0x20) == 0) {
        // Gives up after 65535 polls, so a transmitter that never becomes empty cannot hang the
        // caller.
        if (--timeout == 0) return -1;
    }
    hw->disable();
    out(thr, x);
    hw->enable();
    return 0;
}

int SerialBreak() {
    if (portbase == 0) return -1;
    // The last byte sent leaves the shift register before the line goes to space.
    std::int32_t timeout = 65535;
    while ((in(lsr)&0x40) == 0) {
        if (--timeout == 0) return -1;
    }
    hw->disable();
    // The break bit is removed from the saved value, so writing it back ends the break even if the
    // bit was already set.
    std::uint8_t c = std::uint8_t(in(lcr) & ~0x40);
    out(lcr, std::uint8_t(c | 0x40));
    hw->enable();
    hw->delayms(breakms);
    hw->disable();
    out(lcr, c);
    hw->enable();
    return 0;
}

void closeserial() {
    if (portbase == 0) return;
    // Interrupts are masked before the old vectors return, so the previous handlers do not receive
    // this port's interrupts.
    comm_off();
    resvects();
}

} // namespace pc8250

namespace {

class Pc8250Serial : public SerialBackend {
  public:
    int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) override {
        return pc8250::SetSerial(Port, Speed, Parity, Bits, StopBit);
    }
    void initserial() override { pc8250::initserial(); }
    int SerialOut(unsigned char x) override { return pc8250::SerialOut(x); }
    int SerialBreak() override { return pc8250::SerialBreak(); }
    void i_disable() override { pc8250::i_disable(); }
    void closeserial() override { pc8250::closeserial(); }
};

} // namespace

SerialBackend &pc8250serial(PcHardware &hw) {
    // There is one backend object, and each call points the shared state at the given hardware,
    // which must outlive its use.
    static Pc8250Serial backend;
    pc8250::usehardware(&hw);
    return backend;
}
