// Opening and closing the console on the real terminal.  When standard input and
// standard output are both terminals the screen model is drawn with ncurses (keys raw:
// no echo, no line buffering; Ctrl-C and Ctrl-\ stay signals); when the program ends the
// last screen is printed below the terminal's own content, followed by a line that marks
// the session as ended.  Otherwise the console is a plain stream: standard output and the
// error stream get the text as it is written, cursor control is ignored, and keys are the
// bytes of standard input (a terminal on standard input is switched to unbuffered input
// without echo).  The signal handlers must be installed before consoleopen.  On the ways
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
