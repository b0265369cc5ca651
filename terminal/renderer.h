// What a console renderer is told: the console operations (console.h) update the screen
// model and pass each output event here; a renderer turns them into output on a real
// terminal or stream.
#pragma once
#include "terminal/screen.h"

class Renderer {
  public:
    virtual ~Renderer() = default;
    // One character of output; err tells the error stream from standard output.
    virtual void put(unsigned char c, bool err) = 0;
    virtual void gotoxy(int x, int y) = 0;
    virtual void clrscr() = 0;
    // Called before the program waits: bring the real terminal up to date.
    virtual void flush(Screen &screen) = 0;
};
