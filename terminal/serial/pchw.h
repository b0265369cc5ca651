// The PC hardware that the 8250 back end drives, as a small interface: I/O port input
// and output, processor interrupts off and on, interrupt vectors, the words of the BIOS
// data area (segment 0x40) and a wait of some milliseconds.  A real-mode PC build
// implements it with inportb, outportb, disable, enable, getvect, setvect, a far pointer
// to 0x40:0 and delay; the tests
// implement it with a simulated PC (UART register file, 8259, vector table, BIOS words).
#pragma once
#include <cstdint>

using InterruptHandler = void (*)();

class PcHardware {
  public:
    virtual ~PcHardware() = default;
    virtual std::uint8_t inportb(std::uint16_t port) = 0;
    virtual void outportb(std::uint16_t port, std::uint8_t value) = 0;
    virtual void disable() = 0; // processor interrupts off
    virtual void enable() = 0;  // processor interrupts on
    virtual InterruptHandler getvect(int vector) = 0;
    virtual void setvect(int vector, InterruptHandler handler) = 0;
    // The 16-bit word at this byte offset of the BIOS data area.
    virtual std::uint16_t biosword(unsigned offset) = 0;
    // Waits ms milliseconds (interrupts stay as they are).
    virtual void delayms(unsigned ms) = 0;
};
