#include "terminal/cursesrender.h"

#include <cstdio>
#include <curses.h>

namespace {

char shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 32 && u < 127) ? c : ' ';
}

} // namespace

bool CursesRenderer::open() {
    SCREEN *s = newterm(nullptr, stdout, stdin);
    if (s == nullptr) return false;
    set_term(s);
    cbreak(); // keys one by one, but Ctrl-C and Ctrl-\ stay signals
    noecho();
    nonl(); // Enter gives CR (13)
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    open_ = true;
    return true;
}

void CursesRenderer::flush(Screen &screen) {
    if (!open_) return;
    if (screen.beeps() != beeps_) {
        beeps_ = screen.beeps();
        beep();
    }
    if (!screen.dirty) return;
    char line[Screen::cols + 1];
    for (int y = 1; y <= Screen::rows; ++y) {
        for (int x = 1; x <= Screen::cols; ++x)
            line[x - 1] = shown(screen.at(x, y));
        line[Screen::cols] = '\0';
        mvaddnstr(y - 1, 0, line, Screen::cols);
    }
    move(screen.y() - 1, screen.x() - 1);
    refresh();
    screen.dirty = false;
}

void CursesRenderer::close(Screen &screen) {
    if (!open_) return;
    endwin();
    open_ = false;
    int last = 0;
    for (int y = 1; y <= Screen::rows; ++y) {
        if (!screen.row(y).empty()) last = y;
    }
    for (int y = 1; y <= last; ++y) {
        std::string r = screen.row(y);
        for (char &c : r)
            c = shown(c);
        std::printf("%s\n", r.c_str());
    }
    std::printf("[dravik: session ended]\n");
    std::fflush(stdout);
}
