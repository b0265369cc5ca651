// The receive ring: 16384 bytes between the receiver (interrupt handler or reader thread)
// and the terminal's main loop.  One writer per index: only ringput advances endbuf, only
// getccb advances startbuf; a slot is written before the advanced endbuf is published
// (release), and read after endbuf is seen (acquire), so nothing is locked.
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr std::uint16_t ringsize = 16384;

extern signed char ccbuf[ringsize];
extern std::atomic<std::uint16_t> startbuf;
extern std::atomic<std::uint16_t> endbuf;

// Empties the ring (initserial does this before reception starts).
void ringreset();

// Receiver side: stores one byte.  When 16383 bytes are waiting the byte is stored and
// endbuf advanced all the same (the ring then reads as empty) and SError becomes 1.
void ringput(unsigned char c);

// Main loop side: the next byte as a signed 8-bit value widened to int, or -1 when the
// ring is empty (a received 0xFF also reads as -1 and is consumed).
int ringget();

// Bytes waiting (for tests and diagnostics).
unsigned ringcount();

// Bytes put into the ring since the last ringreset, overflowed ones included; lets a
// caller wait until a receiver has taken a known number of bytes.
std::uint64_t ringreceived();

// The monotonic time (ms, the steady clock that the terminal's nowms reads) at which
// ringput last stored a byte; 0 when none came since the last ringreset.
std::int64_t ringlastms();
