// The terminal renderer: it draws the 80 x 25 screen model on the operator's terminal in
// its normal screen (not the alternate one), with the cursor addressing and line erase of
// the terminal's terminfo entry (ncurses' terminfo library), so that the terminal's own
// scrollback keeps what scrolls away, as it does with the common serial terminals.
// The model's 25 rows take the terminal's rows from the top (the screen is cleared at the
// start); when the model scrolls, each row that leaves it is written just above its rows:
// while the terminal has rows to spare below, the model's rows move down one; once they
// reach the bottom, the terminal scrolls one line (its top line into its scrollback).  A
// clear screen and cursor addressing only change the model's rows.  Output calls only
// change the model; flush() writes the rows that scrolled away, then the rows that differ
// from what the terminal shows, and places the cursor.  A terminal narrower than 80
// columns shows the rows cut at its width; one lower than 25 rows shows the model's
// bottom rows (the others reach its scrollback as they scroll away, or at the end).  A
// change of the terminal's size pushes what the terminal shows up into its scrollback
// and draws the model's rows again at its bottom (the scrollback may then hold a copy of
// rows as they were).  BEL beeps.
#pragma once
#include <optional>
#include <string>

#include "terminal/renderer.h"

class CursesRenderer : public Renderer {
  public:
    // Reads the terminal's entry for standard output; false when the terminal cannot be
    // addressed (no entry, no cursor addressing).
    bool open();
    // Draws the last screen and writes the end line below it.
    void close(Screen &screen);

    void put(unsigned char, bool) override {}
    void gotoxy(int, int) override {}
    void clrscr() override {}
    void flush(Screen &screen) override;

  private:
    void size(int &height, int &width) const;
    void moveto(int row, int col); // terminal row and column, from 1
    void writerow(int row, const std::string &text);
    void scrollone(const std::string &row);
    void drawrows(const Screen &screen);
    void emit(const char *cap);
    std::string fit(const std::string &row) const;

    bool open_ = false;
    unsigned beeps_ = 0;
    int height_ = 25, width_ = 80;
    int off_ = 0; // terminal row of the model's row r is r + off_
    std::optional<std::string> shown_[Screen::rows]; // what each model row shows now
    std::string out_;
    const char *cup_ = nullptr, *el_ = nullptr, *clear_ = nullptr, *bel_ = nullptr;
};
