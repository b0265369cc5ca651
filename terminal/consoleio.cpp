#include "terminal/consoleio.h"

#include <csignal>
#include <unistd.h>

#include "terminal/console.h"
#include "terminal/serial/lastexit.h"

// The terminal's mode as the program found it, for the ways out that skip consoleclose
// (lastexit.h): only tcsetattr runs there, which is async-signal-safe.
namespace {

termios foundtty{};
volatile sig_atomic_t mustrestore = 0;

void restoreconsole() {
    if (mustrestore == 0) return;
    mustrestore = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &foundtty);
}

// Keeps the terminal's mode before anything changes it.
void keepfoundmode() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &foundtty) != 0) return;
    mustrestore = 1;
    onlastexit(restoreconsole);
}

} // namespace

void ConsoleIO::consoleopen(Console &con) {
    if (opened_) return;
    opened_ = true;
    con.setkeyfd(STDIN_FILENO);
    keepfoundmode();
    // Keys one by one, without echo, Enter as CR (13); Ctrl-C and Ctrl-\ stay signals.
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedtty_) == 0) {
        termios raw = savedtty_;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        stdinraw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && cursesrenderer_.open()) {
        terminalmode_ = true;
        con.setrenderer(&cursesrenderer_);
        con.setinteractive(true);
        return;
    }
    terminalmode_ = false;
    con.setrenderer(&plainrenderer_);
}

void ConsoleIO::consoleclose(Console &con) {
    if (!opened_) return;
    opened_ = false;
    if (terminalmode_) {
        cursesrenderer_.close(con.screen);
    } else {
        plainrenderer_.flush(con.screen);
    }
    if (stdinraw_) tcsetattr(STDIN_FILENO, TCSANOW, &savedtty_);
    stdinraw_ = false;
    con.setrenderer(nullptr);
    con.setinteractive(false);
    terminalmode_ = false;
    mustrestore = 0; // put back already
}
