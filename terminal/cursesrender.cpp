#include "terminal/cursesrender.h"

#include <cerrno>
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

namespace {

char shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 32 && u < 127) ? c : ' ';
}

// tputs writes its output one character at a time into the renderer's buffer.
std::string *tputsbuffer = nullptr;
int tputsout(int c) {
    tputsbuffer->push_back(char(c));
    return c;
}

// A capability of the terminal's entry, or nullptr when the entry has none.
const char *capability(const char *name) {
    char *s = tigetstr(name);
    return (s == nullptr || s == reinterpret_cast<char *>(-1)) ? nullptr : s;
}

void writeall(const std::string &s) {
    const char *p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return; // the terminal has gone: nothing more to show
        p += w;
        left -= std::size_t(w);
    }
}

} // namespace

bool CursesRenderer::open() {
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return false;
    cup_ = capability("cup");
    el_ = capability("el");
    clear_ = capability("clear");
    bel_ = capability("bel");
    if (cup_ == nullptr) {
        del_curterm(cur_term);
        return false;
    }
    open_ = true;
    size(height_, width_);
    off_ = height_ < Screen::rows ? height_ - Screen::rows : 0;
    if (clear_) {
        emit(clear_);
        for (auto &r : shown_)
            r = std::string();
    }
    return true;
}

void CursesRenderer::size(int &height, int &width) const {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        height = ws.ws_row;
        width = ws.ws_col;
        return;
    }
    height = lines > 0 ? lines : Screen::rows;
    width = columns > 0 ? columns : Screen::cols;
}

void CursesRenderer::emit(const char *cap) {
    tputsbuffer = &out_;
    tputs(cap, 1, tputsout);
}

void CursesRenderer::moveto(int row, int col) {
    emit(tiparm(cup_, row - 1, col - 1));
}

std::string CursesRenderer::fit(const std::string &row) const {
    std::string r = row.substr(0, std::size_t(width_));
    for (char &c : r)
        c = shown(c);
    return r;
}

void CursesRenderer::writerow(int row, const std::string &text) {
    if (row < 1 || row > height_) return;
    moveto(row, 1);
    out_ += text;
    if (int(text.size()) >= width_) return; // the row is full; nothing to erase
    if (el_) {
        emit(el_);
    } else {
        out_.append(std::size_t(width_) - text.size() - 1, ' ');
    }
}

// One row leaves the top of the model: it goes just above the model's rows, which move
// down one while the terminal has rows below them, else the terminal scrolls one line.
void CursesRenderer::scrollone(const std::string &row) {
    std::string text = fit(row);
    std::optional<std::string> above = shown_[0];
    for (int r = 0; r + 1 < Screen::rows; ++r)
        shown_[r] = shown_[r + 1];
    if (off_ + Screen::rows < height_) {
        ++off_;
        shown_[Screen::rows - 1].reset(); // a terminal row the model did not have
        if (above != text) writerow(off_, text);
        return;
    }
    if (off_ >= 1) {
        moveto(height_, 1);
        out_ += "\n"; // the terminal's top line goes into its scrollback
        shown_[Screen::rows - 1] = std::string();
        if (above != text) writerow(off_, text);
        return;
    }
    // The terminal is lower than the model: the row is written on its top line, which
    // the scroll then takes into the scrollback.
    writerow(1, text);
    moveto(height_, 1);
    out_ += "\n";
    for (auto &r : shown_)
        r.reset();
}

void CursesRenderer::drawrows(const Screen &screen) {
    for (int r = 1; r <= Screen::rows; ++r) {
        std::string text = fit(screen.row(r));
        if (shown_[r - 1] == text) continue;
        writerow(r + off_, text);
        shown_[r - 1] = text;
    }
    int y = screen.y() + off_;
    int x = screen.x() > width_ ? width_ : screen.x();
    moveto(y < 1 ? 1 : (y > height_ ? height_ : y), x);
}

void CursesRenderer::flush(Screen &screen) {
    if (!open_) return;
    int h = 0, w = 0;
    size(h, w);
    if (h != height_ || w != width_) {
        // Where the terminal has put what it showed is its own affair (some take lines
        // back from their scrollback): all of it goes up, into the scrollback, and the
        // model's rows are drawn again on fresh rows at the bottom.
        height_ = h;
        width_ = w;
        moveto(height_, 1);
        out_.append(std::size_t(Screen::rows), '\n');
        off_ = height_ - Screen::rows;
        for (auto &r : shown_)
            r = std::string();
        screen.dirty = true;
    }
    if (screen.beeps() != beeps_) {
        beeps_ = screen.beeps();
        if (bel_) emit(bel_);
    }
    std::vector<std::string> gone = screen.takescrolled();
    if (!screen.dirty && gone.empty() && out_.empty()) return;
    for (const std::string &row : gone)
        scrollone(row);
    drawrows(screen);
    writeall(out_);
    out_.clear();
    screen.dirty = false;
}

void CursesRenderer::close(Screen &screen) {
    if (!open_) return;
    screen.dirty = true;
    flush(screen);
    if (off_ < 0) {
        // A terminal lower than the model: the top rows it could not show go into its
        // scrollback, in their order, before the rows it shows.
        for (int r = 1; r <= -off_; ++r) {
            writerow(1, fit(screen.row(r)));
            moveto(height_, 1);
            out_ += "\n";
        }
        for (auto &r : shown_)
            r.reset();
        drawrows(screen);
    }
    int last = screen.y();
    for (int y = last + 1; y <= Screen::rows; ++y) {
        if (!screen.row(y).empty()) last = y;
    }
    int row = last + off_;
    moveto(row < 1 ? 1 : (row > height_ ? height_ : row), 1);
    // Below the last row used: a line end, which scrolls the terminal at its bottom.
    out_ += "\r\n[dravik: session ended]\r\n";
    writeall(out_);
    out_.clear();
    open_ = false;
    del_curterm(cur_term);
}
