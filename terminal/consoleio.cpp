#include "terminal/consoleio.h"

#include <termios.h>
#include <unistd.h>

#include "terminal/console.h"
#include "terminal/cursesrender.h"
#include "terminal/plainrender.h"

namespace {

CursesRenderer cursesrenderer;
PlainRenderer plainrenderer;
bool terminalmode = false;
bool opened = false;
bool stdinraw = false;
termios savedtty;

} // namespace

void consoleopen() {
    if (opened) return;
    opened = true;
    setkeyfd(STDIN_FILENO);
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && cursesrenderer.open()) {
        terminalmode = true;
        setrenderer(&cursesrenderer);
        return;
    }
    terminalmode = false;
    setrenderer(&plainrenderer);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedtty) == 0) {
        termios raw = savedtty;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        stdinraw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

void consoleclose() {
    if (!opened) return;
    opened = false;
    if (terminalmode) {
        cursesrenderer.close(screen);
    } else {
        plainrenderer.flush(screen);
        if (stdinraw) tcsetattr(STDIN_FILENO, TCSANOW, &savedtty);
        stdinraw = false;
    }
    setrenderer(nullptr);
    terminalmode = false;
}

bool consoleisterminal() {
    return terminalmode;
}
