// The ncurses renderer: it draws the 80 x 25 screen model into the top-left corner of
// the terminal and places the cursor; output calls only mark the model as changed, and
// flush() draws what changed.  BEL beeps.
#pragma once
#include "terminal/renderer.h"

class CursesRenderer : public Renderer {
  public:
    // Starts ncurses on standard input and output; false when the terminal cannot be used.
    bool open();
    // Ends ncurses and prints the last screen and the end line on standard output.
    void close(Screen &screen);

    void put(unsigned char, bool) override {}
    void gotoxy(int, int) override {}
    void clrscr() override {}
    void flush(Screen &screen) override;

  private:
    bool open_ = false;
    unsigned beeps_ = 0;
};
