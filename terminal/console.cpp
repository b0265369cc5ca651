/*
 * Every character written passes through out(), which updates the screen model first, then the
 * renderer, then the session log. Formatted output is cut into characters by vout(). In the other
 * direction readkeys() fills keybuf_ in blocks, and kbhit(), getch() and getkeywithin() hand the
 * bytes out one by one.
 */
#include "terminal/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "terminal/clock.h"
#include "terminal/signals.h"
#include "terminal/stamp.h"
#include "terminal/waiter.h"

namespace {

// The characters that begin a line's text (and so get the line's stamp).
bool beginsline(unsigned char c) {
    return (c >= 32 && c < 127) || c == '\t';
}

} // namespace

void Console::tolog(unsigned char c, const std::string &stamp) {
    // This test also ends the recursion: the conprintf below comes back here through out(), by
    // then with the log closed.
    if (!sessionlog.isopen()) return;
    if (!stamp.empty()) sessionlog.stamp(stamp);
    if (sessionlog.put(c)) return;
    // The log has closed itself; the operator hears why (and that line is not logged).
    conprintf("%ssession log %s: %s; logging stopped\n", freshline(), sessionlog.name().c_str(),
              sessionlog.error().c_str());
}

void Console::out(unsigned char c, bool err, bool shown) {
    // Screen and log decide separately, since quiet output reaches only the log and must not use
    // up the screen's stamp. A line end begins no line, so an empty line gets no stamp.
    bool screenstamp = shown && stamps_ && !screenstarted_ && beginsline(c);
    bool logstamp = sessionlog.isopen() && stamps_ && !sessionlog.started() && beginsline(c);
    std::string stamp;
    if (screenstamp || logstamp) stamp = nowstamp() + " ";
    if (screenstamp) {
        screenstarted_ = true;
        for (char s : stamp) {
            screen.put(static_cast<unsigned char>(s));
            if (renderer_) renderer_->put(static_cast<unsigned char>(s), err);
        }
    }
    if (shown) {
        if (c == '\n') screenstarted_ = false;
        screen.put(c);
        if (renderer_) renderer_->put(c, err);
    }
    tolog(c, logstamp ? stamp : std::string());
}

void Console::vout(bool err, bool shown, const char *fmt, va_list ap) {
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return;
    // vsnprintf returns the length the whole text needs; 1500 is cut to 1023, the characters that
    // buf holds before its NUL.
    if (std::size_t(n) >= sizeof buf) n = int(sizeof buf - 1);
    for (int i = 0; i < n; ++i)
        out(static_cast<unsigned char>(buf[i]), err, shown);
}

// Reads what is waiting on the key descriptor without blocking.
void Console::readkeys() {
    // A read starts at the front of keybuf_, so it must wait until the buffered keys are used up.
    if (keyeof_ || keypos_ < keylen_) return;
    if (!fdready(keyfd_)) return;
    ssize_t n;
    do {
        n = ::read(keyfd_, keybuf_, sizeof keybuf_);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        keypos_ = 0;
        keylen_ = std::size_t(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        keyeof_ = true;
    }
}

void Console::putch(int c) {
    out(static_cast<unsigned char>(c), false);
}

void Console::conprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vout(false, true, fmt, ap);
    va_end(ap);
}

void Console::conerror(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vout(true, true, fmt, ap);
    va_end(ap);
}

void Console::logputch(int c) {
    out(static_cast<unsigned char>(c), false, false);
}

void Console::logprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vout(false, false, fmt, ap);
    va_end(ap);
}

void Console::stateprintf(const char *fmt, ...) {
    conprintf("%s", freshline());
    // With timestamps on, out() already puts the time in front, so it is not added twice.
    if (interactive_ && !stamps_) conprintf("%s ", nowstamp().c_str());
    va_list ap;
    va_start(ap, fmt);
    vout(false, true, fmt, ap);
    va_end(ap);
}

void Console::gotoxy(int x, int y) {
    screen.gotoxy(x, y);
    if (renderer_) renderer_->gotoxy(x, y);
}

void Console::clrscr() {
    screenstarted_ = false;
    screen.clear();
    if (renderer_) renderer_->clrscr();
}

void Console::consoleflush() {
    if (renderer_) renderer_->flush(screen);
}

void Console::setkeyfd(int fd) {
    keyfd_ = fd;
    keysreset();
}

void Console::keysreset() {
    keyeof_ = false;
    keypos_ = keylen_ = 0;
}

bool Console::kbhit() {
    readkeys();
    return keypos_ < keylen_;
}

int Console::getch() {
    while (!kbhit()) {
        // Reached only with the buffer empty: keys already read are delivered before an end of
        // input or a signal is reported.
        if (keyeof_ || sigpending()) return -1;
        // Pending output is drawn before the wait, so the operator sees it while typing.
        consoleflush();
        waitfor(-1, keyfd(), false);
    }
    return keybuf_[keypos_++];
}

int Console::getkeywithin(int timeout_ms) {
    // The deadline is fixed once, so an early wake-up does not extend it: woken after 20 of 50 ms,
    // the next wait is 30.
    std::int64_t end = nowms() + timeout_ms;
    while (!kbhit()) {
        std::int64_t left = end - nowms();
        if (keyeof_ || sigpending() || left <= 0) return -1;
        waitfor(int(left), keyfd(), false);
    }
    return keybuf_[keypos_++];
}
