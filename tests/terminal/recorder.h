// Test renderer: records the console's output and its cursor calls as text, so that
// a test can compare the whole sequence: text as it is, "{goto x,y}", "{clear}".
#pragma once
#include <string>

#include "terminal/console.h"

class Recorder : public Renderer {
  public:
    void put(unsigned char c, bool err) override { (err ? errors : log) += char(c); }
    void gotoxy(int x, int y) override {
        log += "{goto " + std::to_string(x) + "," + std::to_string(y) + "}";
    }
    void clrscr() override { log += "{clear}"; }
    void flush(Screen &) override {}

    std::string log, errors;
};
