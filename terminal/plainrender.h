// The plain stream renderer: characters go to standard output or the error stream as
// they are written; cursor control is ignored.  flush() flushes both streams.
#pragma once
#include "terminal/renderer.h"

class PlainRenderer : public Renderer {
  public:
    void put(unsigned char c, bool err) override;
    void gotoxy(int, int) override {}
    void clrscr() override {}
    void flush(Screen &screen) override;
};
