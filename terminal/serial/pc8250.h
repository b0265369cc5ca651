// The register-level PC back end of the serial driver: an 8250/16450 UART at the base
// address that the BIOS data area gives for COM1 or COM2, the 8259 interrupt controller
// and the vectors of IRQ3 and IRQ4, all reached through PcHardware.  Reception is by the
// interrupt handler com_int (one byte per interrupt into the receive ring); transmission
// is polled with a bounded count of line status reads.  A BREAK waits (bounded the same
// way) until the transmitter is empty, sets the line control register's break bit for
// breakms and clears it again.  The steps of the operations are
// visible in namespace pc8250 so that tests can check each register write.
#pragma once
#include <cstdint>

#include "terminal/serial/pchw.h"
#include "terminal/serial/serial.h"

namespace pc8250 {

// I/O base of the selected UART; 0 = no port selected.  Written only by SetPort.
extern std::uint16_t portbase;
// The handlers of vectors 0x0B and 0x0C found by setvects.
extern InterruptHandler oldvects[2];

// The hardware that the steps below use (set by pc8250serial).
void usehardware(PcHardware *hw);

int SetPort(int Port);
int SetSpeed(int Speed);
int SetOthers(int Parity, int Bits, int StopBit);
int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit);

void setvects();
void resvects();
void i_enable(int pnum);
void i_disable();
void comm_on();
void comm_off();
void com_int();

void initserial();
int SerialOut(unsigned char x);
int SerialBreak();
void closeserial();

} // namespace pc8250

// The 8250 back end over the given hardware (one per process; a new call switches the
// hardware and forgets the port selected before).
SerialBackend &pc8250serial(PcHardware &hw);
