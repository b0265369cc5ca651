// The history lock: two requests at the same time share the history file and the chart
// image, whose names are fixed.  A request holds an exclusive flock on "histout.lock" in
// the working directory from its scan until its page is complete, so a second request
// waits for the first.  When the lock file cannot be opened (a directory the report may
// not write) the request goes on without the lock; it then cannot write its history file
// either and says so on the page.
#pragma once

inline constexpr const char *histlockname = "histout.lock";

class HistLock {
  public:
    HistLock() = default;
    ~HistLock() { release(); }
    HistLock(const HistLock &) = delete;
    HistLock &operator=(const HistLock &) = delete;

    // Waits until the lock is held (or the lock file cannot be opened).
    void acquire();
    // Gives the lock up; harmless when not held.
    void release();

  private:
    int fd_ = -1;
};
