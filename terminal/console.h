// The terminal's console: the operations that the rest of dravik uses to talk to the
// operator (getch, putch, conprintf, conerror, gotoxy, clrscr, kbhit).  The session owns
// one Console; the main loop, the operator's commands, the log and the rollover write
// through it.
// Every output operation changes the screen model (screen.h) and tells the active
// renderer; the renderer decides what reaches the real terminal: the ncurses renderer
// draws the model, the plain renderer writes standard output and the error stream as a
// stream and ignores cursor control.  Keys are bytes read from the key descriptor
// (standard input unless set otherwise); the end of the input means that no more keys come.
#pragma once
#include <cstddef>

#include "terminal/renderer.h"
#include "terminal/screen.h"

class Console {
  public:
    Screen screen;

    // Selects the renderer (not owned); nullptr writes to the model only.
    void setrenderer(Renderer *r) { renderer_ = r; }

    // Output.
    void putch(int c);
    void conprintf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void conerror(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void gotoxy(int x, int y);
    void clrscr();
    void consoleflush();

    // Keys.
    void setkeyfd(int fd);
    // Descriptor to watch for keys, or -1 once the input has ended.
    int keyfd() const { return keyeof_ ? -1 : keyfd_; }
    // True when a key is waiting; never waits.
    bool kbhit();
    // The next key, waiting for it; -1 when no more keys come (end of input) or the wait
    // was broken by a signal (signals.h).
    int getch();
    // The next key if one comes within timeout_ms (-1 otherwise, also at the end of the
    // input and when a signal arrives).
    int getkeywithin(int timeout_ms);
    // Forgets buffered keys and the end-of-input state.
    void keysreset();

  private:
    void out(unsigned char c, bool err);
    void vout(bool err, const char *fmt, __builtin_va_list ap);
    void readkeys();

    Renderer *renderer_ = nullptr;
    int keyfd_ = 0; // standard input
    bool keyeof_ = false;
    unsigned char keybuf_[256];
    std::size_t keypos_ = 0, keylen_ = 0;
};
