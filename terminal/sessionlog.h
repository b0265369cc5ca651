// The session log: what the console shows, appended to a text file the operator names
// (--log FILE, or the command key's 'l').  The console (console.h) hands it every
// character it shows, and the device's output and the poll times that quiet mode keeps
// off the screen; screen-control sequences never get here (screenctl.h takes them).  It
// keeps the text of the current line: Backspace takes its last character back (not a
// timestamp), CR and the other control characters but Tab are dropped, and LF writes
// the line to the file with a line end (LF).  A line that grows past linecap characters
// is written as it is.  close() writes an unfinished line too.  The file is opened for
// appending, created with mode 0600 (it may hold what the operator typed).  A failed
// write closes the log and says why (error()); the console says so in one line.
#pragma once
#include <cstddef>
#include <string>

class SessionLog {
  public:
    static constexpr std::size_t linecap = 4096;

    SessionLog() = default;
    ~SessionLog() { close(); }
    SessionLog(const SessionLog &) = delete;
    SessionLog &operator=(const SessionLog &) = delete;

    // Opens name; false, with the reason in error(), when it cannot be opened.
    bool open(const std::string &name);
    // Writes the unfinished line and closes the file (nothing when it is not open).
    void close();
    bool isopen() const { return fd_ >= 0; }
    const std::string &name() const { return name_; }
    // Why the last open or write failed.
    const std::string &error() const { return error_; }

    // A timestamp (with its blank) before the current line's first character.
    void stamp(const std::string &text);
    // The current line has had a character (or a stamp) since its start.
    bool started() const { return started_; }
    // One character as the console shows it.  False when a write failed (the log is
    // closed then).
    bool put(unsigned char c);

  private:
    bool writeline(bool lineend);

    int fd_ = -1;
    std::string name_, error_;
    std::string line_;
    std::size_t keep_ = 0; // characters of line_ that Backspace does not take (the stamp)
    bool started_ = false;
};
