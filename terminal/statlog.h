// The statistics log stream.  The session owns one StatLog; it writes its messages to
// the session's console.  The log is opened for reading and appending (created when
// absent) through a fully buffered stdio stream with a 512-byte buffer that the program
// never flushes itself: bytes reach the disk when the buffer is full and when the log is
// closed (then also synced to the disk).  Every line end written is CR LF.  When the log
// cannot be opened the console says so in one line, nothing is written anywhere, and the
// terminal works on; a write that fails (a full disk) is told once per opened log, and
// the terminal works on too.
#pragma once
#include <cstdint>
#include <cstdio>

class Console;

class StatLog {
  public:
    explicit StatLog(Console &con) : con_(con) {}
    ~StatLog() { logclose(); }
    StatLog(const StatLog &) = delete;
    StatLog &operator=(const StatLog &) = delete;

    // Opens the log name; false (after the console message) when it cannot be opened.
    bool logopen(const char *name);
    // Flushes, syncs and closes the log (nothing when it is not open).
    void logclose();
    bool logisopen() const { return statlog_ != nullptr; }
    // One byte of device output; LF is written as CR LF.
    void logputc(int c);
    // The marker line "time=" with the clock value as unsigned 32-bit decimal and CR LF.
    void logmarker(std::int64_t t);

  private:
    void checkwrite();

    Console &con_;
    std::FILE *statlog_ = nullptr;
    char logbuffer_[512];
    bool failreported_ = false; // the console has been told that writing failed
};
