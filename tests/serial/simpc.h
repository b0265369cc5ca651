// Test helper: a simulated PC for the 8250 back end.  An 8250 register file at one base
// address (with the divisor latch behind DLAB and a line status that can be made to stay
// busy), a clock that records each wait with the line control register during it, the 8259's mask
// register and end-of-interrupt port, a vector table and the BIOS data words.  receive() delivers a
// byte as the UART would: it raises the interrupt by calling the installed handler when the UART,
// OUT2 and the controller let it through.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "terminal/serial/pchw.h"

class SimPc : public PcHardware {
  public:
    explicit SimPc(std::uint16_t base = 0x3F8) : base_(base) {
        bios[0] = 0x3F8;
        bios[2] = 0x2F8;
    }

    // What the test sets and looks at.
    std::map<unsigned, std::uint16_t> bios;
    std::uint8_t lcr = 0, mcr = 0, ier = 0, dll = 0, dlm = 0, rbr = 0, iir = 0x01;
    std::uint8_t imr = 0xB8; // IRQ3, IRQ4 (and others) masked at start
    bool txready = true;     // line status reports the transmit holding register empty
    long lsrreads = 0;
    int eois = 0;
    std::vector<std::uint8_t> sent;                             // transmit holding writes
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes; // every port write
    InterruptHandler vectors[256] = {};
    bool interrupts = true; // processor interrupt flag
    int disables = 0;
    struct Wait {
        unsigned ms;
        std::uint8_t lcr; // line control during the wait
        bool interrupts;  // processor interrupts on during the wait
    };
    std::vector<Wait> waits;

    // The UART receives one byte.  Returns whether an interrupt was raised.
    bool receive(std::uint8_t byte) {
        rbr = byte;
        iir = 0x04;
        int irq = base_ == 0x3F8 ? 4 : 3;
        bool open = (ier & 0x01) && (mcr & 0x08) && !(imr & (1 << irq));
        InterruptHandler h = vectors[8 + irq];
        if (!open || h == nullptr) return false;
        interrupts = false;
        h();
        iir = 0x01;
        return true;
    }

    std::uint8_t inportb(std::uint16_t port) override {
        if (port == 0x21) return imr;
        switch (port - base_) {
        case 0:
            return (lcr & 0x80) ? dll : rbr;
        case 1:
            return (lcr & 0x80) ? dlm : ier;
        case 2:
            return iir;
        case 3:
            return lcr;
        case 4:
            return mcr;
        case 5:
            ++lsrreads;
            return txready ? 0x60 : 0x00;
        default:
            return 0xFF;
        }
    }
    void outportb(std::uint16_t port, std::uint8_t v) override {
        writes.emplace_back(port, v);
        if (port == 0x20) {
            if (v == 0x20) ++eois;
            return;
        }
        if (port == 0x21) {
            imr = v;
            return;
        }
        switch (port - base_) {
        case 0:
            if (lcr & 0x80)
                dll = v;
            else
                sent.push_back(v);
            break;
        case 1:
            if (lcr & 0x80)
                dlm = v;
            else
                ier = v;
            break;
        case 3:
            lcr = v;
            break;
        case 4:
            mcr = v;
            break;
        default:
            break;
        }
    }
    void disable() override {
        interrupts = false;
        ++disables;
    }
    void enable() override { interrupts = true; }
    InterruptHandler getvect(int v) override { return vectors[v]; }
    void setvect(int v, InterruptHandler h) override { vectors[v] = h; }
    void delayms(unsigned ms) override { waits.push_back({ms, lcr, interrupts}); }
    std::uint16_t biosword(unsigned offset) override {
        auto it = bios.find(offset);
        return it == bios.end() ? 0 : it->second;
    }

  private:
    std::uint16_t base_;
};
