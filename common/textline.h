// Bounded line reading of the system's text files.
// LineReader reads a file the way a text-mode fgets(buf, cap, f) does on the terminal's
// PC: a CR right before an LF belongs to the line end and is dropped, a lone CR is kept,
// and a read stops after the LF or when cap - 1 characters are in the buffer, so a long
// line arrives as several pieces.  It reads through a block buffer of its own (constant
// memory, one pass) and knows the byte offset at which each piece began in the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class LineReader {
  public:
    explicit LineReader(std::FILE *f) : f_(f) {}
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // Reads the next piece into buf (capacity cap >= 2) and terminates it. Returns the
    // number of characters stored, or 0 at the end of the file (or on a read error).
    std::size_t readpiece(char *buf, std::size_t cap);

    // Byte offset in the file of the first byte of the last piece read.
    std::int64_t piecestart() const { return piecestart_; }
    // Byte offset of the next byte that has not been read.
    std::int64_t offset() const { return base_ + std::int64_t(pos_); }

  private:
    bool fill();
    int peekbyte();

    std::FILE *f_;
    unsigned char block_[65536];
    std::size_t pos_ = 0, len_ = 0;
    std::int64_t base_ = 0; // file offset of block_[0]
    std::int64_t piecestart_ = 0;
    bool eof_ = false;
};
