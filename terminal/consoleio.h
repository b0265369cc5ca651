// Opening and closing the console on the real terminal.  A terminal on standard input
// gives its keys raw (no echo, no line buffering, Enter as CR; Ctrl-C and Ctrl-\ stay
// signals).  When standard output is a terminal too, the screen model is drawn on it by
// the terminal renderer (cursesrender.h: in the terminal's normal screen, so that its
// scrollback keeps what scrolls away), and the console is interactive (state lines carry
// the time); when the program ends the last screen stays, followed by a line that marks
// the session as ended.  Otherwise the console is a plain stream: standard output and the
// error stream get the text as it is written, cursor control is ignored, and keys are the
// bytes of standard input.  The signal handlers must be installed before consoleopen.  On the ways
// out that skip consoleclose (std::terminate, abort, a fault signal, exit) the terminal's
// mode is put back as it was found (terminal/serial/lastexit.h); the last screen is not
// printed then.
#pragma once
#include <termios.h>

#include "terminal/cursesrender.h"
#include "terminal/plainrender.h"

class Console;

class ConsoleIO {
  public:
    void consoleopen(Console &con);
    // Restores the terminal; safe to call more than once.
    void consoleclose(Console &con);

  private:
    CursesRenderer cursesrenderer_;
    PlainRenderer plainrenderer_;
    bool terminalmode_ = false;
    bool opened_ = false;
    bool stdinraw_ = false;
    termios savedtty_{};
};
