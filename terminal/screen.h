// The 80 x 25 character screen of the terminal's console, as a plain model.
// It owns the cells and the cursor and nothing else: no I/O.  The console operations
// (console.h) change it, the terminal renderer draws it, tests read it.  Columns and rows
// count from 1.  Text wraps at column 80 and scrolls within the 25 rows; gotoxy clamps into
// the screen; Backspace moves back and blanks the cell, Tab goes to the next tab column
// (1, 9, 17, ...), LF starts a new line, CR returns to column 1, BEL counts a beep.
// A row that scrolls off the top is kept (at most scrollcap rows, the oldest dropped
// first) until the renderer takes it for the terminal's scrollback; a clear screen and
// cursor addressing keep nothing.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class Screen {
  public:
    static constexpr int cols = 80;
    static constexpr int rows = 25;
    static constexpr std::size_t scrollcap = 10000;

    Screen() { clear(); }

    void put(unsigned char c);
    void gotoxy(int x, int y);
    void clear();

    int x() const { return x_; }
    int y() const { return y_; }
    char at(int x, int y) const { return cell_[y - 1][x - 1]; }
    // Row y as text, trailing blanks removed.
    std::string row(int y) const;
    // Number of beeps so far (BEL).
    unsigned beeps() const { return beeps_; }
    // The rows that scrolled off the top since the last call, oldest first, as row() gives
    // them.
    std::vector<std::string> takescrolled();
    // Set by every change; the renderer clears it after drawing.
    bool dirty = true;

  private:
    void newline();

    char cell_[rows][cols];
    int x_ = 1, y_ = 1;
    // Cursor stands past column 80 after a character in the last column: the next
    // printable character wraps (a line end right after it does not add an empty line).
    bool pending_wrap_ = false;
    unsigned beeps_ = 0;
    std::deque<std::string> scrolled_;
};
