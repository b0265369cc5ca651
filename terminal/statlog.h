// The statistics log stream.  It is opened for reading and appending (created when
// absent) through a fully buffered stdio stream with a 512-byte buffer that the program
// never flushes itself: bytes reach the disk when the buffer is full and when the log is
// closed.  Every line end written is CR LF.  When the log cannot be opened the console
// says so in one line, nothing is written anywhere, and the terminal works on.
#pragma once
#include <cstdint>

// Opens the log name; false (after the console message) when it cannot be opened.
bool logopen(const char *name);
// Flushes and closes the log (nothing when it is not open).
void logclose();
bool logisopen();
// One byte of device output; LF is written as CR LF.
void logputc(int c);
// The marker line "time=" with the clock value as unsigned 32-bit decimal and CR LF.
void logmarker(std::int64_t t);
