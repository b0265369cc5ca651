// Opening a log for reading, shared by the report (plovix) and the JSON interface
// (plovapi): the statistics log, a daily log or the sum file, named by a request.  The
// name is opened with O_RDONLY | O_NOFOLLOW | O_NONBLOCK, so a symbolic link is refused
// and a fifo cannot hold the request, and taken only when fstat shows a regular file.
// Every read goes through a stdio stream that stops at the scan bound: a log larger than
// the bound is refused at the open, and one that grows past it while it is read ends
// there and says so (pastbound), so no request reads for long.  The stream supports
// seeking (the search from a file's end); fileno() of it is -1, fd() gives the descriptor
// under it (for fstat: what a persistent plovapi keys its results by).  A reader that
// takes the whole file in large blocks reads past the stream instead (LogFile::read),
// under the same bound: the stream would copy every byte once more through its own small
// buffer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

// The most bytes a request reads of one log: 32 GiB.  A year of polls at qtime 1, the
// shortest poll interval, is 31,536,000 records of 490 to 570 bytes, 15 to 18 GB; the
// terminal rolls its log every night, so a day at qtime 1 is under 50 MB.
inline constexpr std::int64_t logscanbound = std::int64_t(32) << 30;

enum class LogOpen {
    good,     // open for reading
    unusable, // missing, unreadable, a link, or no regular file
    toolarge, // a regular file larger than the bound
};

class LogFile {
  public:
    LogFile();
    ~LogFile();
    LogFile(LogFile &&) noexcept;
    LogFile &operator=(LogFile &&) noexcept;
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Opens path (closing what was open); the result says whether get() can be read.
    LogOpen open(const char *path, std::int64_t bound = logscanbound);
    LogOpen status() const { return status_; }
    std::FILE *get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    // The descriptor under the stream, -1 when none is open.  Only for fstat: reading it
    // beside the stream would pass the bound by.
    int fd() const;
    // Reads up to size bytes of the file in cookie (a LogFile) into buf straight from its
    // descriptor, under the bound as the stream reads; 0 at the end, at the bound or on
    // an error.  The file position is the stream's, but not its buffer: a reader takes
    // the file either by these calls or through get(), never both.  Its form is that of
    // a block reader's source (RecordReader).
    static std::size_t read(void *cookie, char *buf, std::size_t size);
    // The file's size when it was opened.
    std::int64_t size() const;
    // True once a read found bytes behind the bound (the file grew past it meanwhile).
    bool pastbound() const;
    void close();

    struct Source; // the descriptor under the stream and its read position

  private:
    std::FILE *f_ = nullptr;
    std::unique_ptr<Source> src_;
    LogOpen status_ = LogOpen::unusable;
};
