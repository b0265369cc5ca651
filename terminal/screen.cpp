/*
 * Turns the bytes given to put() into a grid of cells. Wrapping is delayed: a character in the
 * last column leaves the cursor there and sets pending_wrap_, and the next character or Tab then
 * calls newline() first. Cursor positions count from 1, so 1 is subtracted when a cell is
 * addressed.
 */
#include "terminal/screen.h"

#include <cstring>

void Screen::clear() {
    std::memset(cell_, ' ', sizeof cell_);
    x_ = 1;
    y_ = 1;
    pending_wrap_ = false;
    dirty = true;
}

void Screen::gotoxy(int x, int y) {
    x_ = x < 1 ? 1 : (x > cols ? cols : x);
    y_ = y < 1 ? 1 : (y > rows ? rows : y);
    pending_wrap_ = false;
    dirty = true;
}

void Screen::newline() {
    x_ = 1;
    pending_wrap_ = false;
    if (y_ < rows) {
        ++y_;
        return;
    }
    // Row 1 is copied out before the memmove below overwrites it.
    if (scrolled_.size() >= scrollcap) scrolled_.pop_front();
    scrolled_.push_back(row(1));
    std::memmove(cell_[0], cell_[1], sizeof cell_ - sizeof cell_[0]);
    std::memset(cell_[rows - 1], ' ', cols);
}

void Screen::put(unsigned char c) {
    dirty = true;
    switch (c) {
    case '\n':
        newline();
        return;
    case '\r':
        x_ = 1;
        pending_wrap_ = false;
        return;
    case '\b':
        // With a wrap pending the cursor still stands on column 80, so cancelling the wrap is
        // enough and the blank falls on that cell.
        if (pending_wrap_) {
            pending_wrap_ = false;
        } else if (x_ > 1) {
            --x_;
        }
        cell_[y_ - 1][x_ - 1] = ' ';
        return;
    case '\t': {
        if (pending_wrap_) newline();
        // From column 9 this gives (8 / 8 + 1) * 8 + 1 = 17; from 73 it gives 81, so the tab
        // becomes a new line.
        int next = ((x_ - 1) / 8 + 1) * 8 + 1;
        if (next > cols) {
            newline();
        } else {
            x_ = next;
        }
        return;
    }
    case '\a':
        ++beeps_;
        return;
    default:
        break;
    }
    if (pending_wrap_) newline();
    // Other control characters take a cell like any character; the renderer shows them
    // as a placeholder.
    cell_[y_ - 1][x_ - 1] = char(c);
    if (x_ < cols) {
        ++x_;
    } else {
        pending_wrap_ = true;
    }
}

std::string Screen::row(int y) const {
    std::string s(cell_[y - 1], cols);
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::vector<std::string> Screen::takescrolled() {
    std::vector<std::string> rows(scrolled_.begin(), scrolled_.end());
    scrolled_.clear();
    return rows;
}
