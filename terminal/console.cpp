#include "terminal/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "terminal/poller.h"
#include "terminal/signals.h"

Screen screen;

namespace {

Renderer *renderer = nullptr;

void out(unsigned char c, bool err) {
    screen.put(c);
    if (renderer) renderer->put(c, err);
}

void vout(bool err, const char *fmt, va_list ap) {
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return;
    if (std::size_t(n) >= sizeof buf) n = int(sizeof buf - 1);
    for (int i = 0; i < n; ++i)
        out(static_cast<unsigned char>(buf[i]), err);
}

int keyfd_ = STDIN_FILENO;
bool keyeof = false;
unsigned char keybuf[256];
std::size_t keypos = 0, keylen = 0;

// Reads what is waiting on the key descriptor without blocking.
void readkeys() {
    if (keyeof || keypos < keylen) return;
    if (!fdready(keyfd_)) return;
    ssize_t n;
    do {
        n = ::read(keyfd_, keybuf, sizeof keybuf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        keypos = 0;
        keylen = std::size_t(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        keyeof = true;
    }
}

} // namespace

void setrenderer(Renderer *r) {
    renderer = r;
}

void putch(int c) {
    out(static_cast<unsigned char>(c), false);
}

void conputs(const char *s) {
    while (*s)
        out(static_cast<unsigned char>(*s++), false);
}

void conprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vout(false, fmt, ap);
    va_end(ap);
}

void conerror(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vout(true, fmt, ap);
    va_end(ap);
}

void gotoxy(int x, int y) {
    screen.gotoxy(x, y);
    if (renderer) renderer->gotoxy(x, y);
}

void clrscr() {
    screen.clear();
    if (renderer) renderer->clrscr();
}

void consoleflush() {
    if (renderer) renderer->flush(screen);
}

void setkeyfd(int fd) {
    keyfd_ = fd;
    keysreset();
}

int keyfd() {
    return keyeof ? -1 : keyfd_;
}

void keysreset() {
    keyeof = false;
    keypos = keylen = 0;
}

bool kbhit() {
    readkeys();
    return keypos < keylen;
}

int getch() {
    while (!kbhit()) {
        if (keyeof || sigpending()) return -1;
        consoleflush();
        waitfor(-1, true, false);
    }
    return keybuf[keypos++];
}
