// The statistics log stream.  The session owns one StatLog; it writes its messages to
// the session's console.  The log is opened for reading and appending (created when
// absent) and written through a 512-byte buffer: the buffer goes to the file when it is
// full and another byte comes, when the device has been quiet for quietms after the last
// byte logged (idleflush, from the main loop), before each marker and before an operator
// command holds the loop (flush); logclose writes it, syncs the file to the disk and
// closes it.  Every line end written is CR LF; a kept log that does not end with a line
// end gets one before the first new byte, and behind it the cut line (common/pollrecord.h),
// so that the next marker begins a line and no reader takes the torn record, whatever
// part of it was cut; the kept bytes are never cut away.
// When the log cannot be opened, or a write fails (a full disk), the console says in one
// line that logging stops; bytes are dropped from then on, and each marker (each poll)
// tries again to open the log and write the marker.  When that succeeds the console says
// in one line that logging resumes.  The terminal works on either way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class Console;

class StatLog {
  public:
    static constexpr std::int64_t quietms = 1000;
    static constexpr std::size_t buffersize = 512;

    explicit StatLog(Console &con) : con_(con) {}
    ~StatLog() { logclose(); }
    StatLog(const StatLog &) = delete;
    StatLog &operator=(const StatLog &) = delete;

    // Opens the log name; false (after the console message) when it cannot be opened.
    // Each later marker tries again.
    bool logopen(const char *name);
    // Writes the buffer, syncs and closes the log (nothing when it is not open); the log
    // is not tried again until the next logopen.
    void logclose();
    bool logisopen() const { return fd_ >= 0; }
    // One byte of device output; LF is written as CR LF.
    void logputc(int c);
    // The marker line "time=" with the clock value as unsigned 32-bit decimal and CR LF;
    // what was logged before it goes to the file first.  After logging stopped, the log
    // is opened again if need be and the marker is written at once: when it reaches the
    // file whole, logging resumes.
    void logmarker(std::int64_t t);
    // Writes the buffer when bytes wait and the last came quietms or more before nowms.
    void idleflush(std::int64_t nowms);
    // Writes the buffer now (before the loop is held by an operator command).
    void flush();
    // True while logging has stopped (the log could not be opened or written).
    bool stopped() const { return stopped_; }

  private:
    bool openquiet();
    void put(const char *bytes, std::size_t n);
    void stop(const char *fmt, const char *what);
    void resume();

    Console &con_;
    int fd_ = -1;
    char buf_[buffersize];
    std::size_t used_ = 0;     // bytes waiting in buf_
    std::string name_;         // the log that should be open ("": none)
    bool stopped_ = false;     // logging stopped until a marker gets through
    bool needlineend_ = false; // the file ends inside a line
    std::int64_t lastput_ = 0; // monotonic ms of the last byte logged
};
