// The terminal's console: the operations that the rest of dravik uses to talk to the
// operator (getch, putch, conprintf, conerror, gotoxy, clrscr, kbhit).  The session owns
// one Console; the main loop, the operator's commands, the log and the rollover write
// through it.
// Every output operation changes the screen model (screen.h) and tells the active
// renderer; the renderer decides what reaches the real terminal: the terminal renderer
// draws the model, the plain renderer writes standard output and the error stream as a
// stream and ignores cursor control.  Keys are bytes read from the key descriptor
// (standard input unless set otherwise); the end of the input means that no more keys come.
// What is shown also goes to the session log while it is open (sessionlog.h); logputch
// and logprintf give the log what quiet mode keeps off the screen.  With timestamps on,
// the screen and the log each get the time (stamp.h) before a line's first character
// (a printable character or Tab).  stateprintf writes a state line of dravik's own on a
// fresh line, with the time in front on an interactive console (the terminal renderer).
#pragma once
#include <cstddef>
#include <string>

#include "terminal/renderer.h"
#include "terminal/screen.h"
#include "terminal/sessionlog.h"

class Console {
  public:
    Screen screen;

    // Selects the renderer (not owned); nullptr writes to the model only.
    void setrenderer(Renderer *r) { renderer_ = r; }
    // The console is a terminal the operator watches (not a stream into a file or pipe).
    void setinteractive(bool on) { interactive_ = on; }
    bool interactive() const { return interactive_; }

    // Timestamps before each line on the screen and in the session log.
    void settimestamps(bool on) { stamps_ = on; }
    bool timestamps() const { return stamps_; }
    SessionLog sessionlog;

    // Output.
    void putch(int c);
    void conprintf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void conerror(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void gotoxy(int x, int y);
    void clrscr();
    void consoleflush();
    // To the session log only (what quiet mode does not show).
    void logputch(int c);
    void logprintf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // "\n" when the cursor is not at the start of a line, else "".
    const char *freshline() const { return screen.x() != 1 ? "\n" : ""; }
    // A state line: on a fresh line, the time in front on an interactive console.
    void stateprintf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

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
    void out(unsigned char c, bool err, bool shown = true);
    void vout(bool err, bool shown, const char *fmt, __builtin_va_list ap);
    void tolog(unsigned char c, const std::string &stamp);
    void readkeys();

    Renderer *renderer_ = nullptr;
    bool interactive_ = false;
    bool stamps_ = false;
    bool screenstarted_ = false; // the screen's current line has had its stamp
    int keyfd_ = 0;              // standard input
    bool keyeof_ = false;
    unsigned char keybuf_[256];
    std::size_t keypos_ = 0, keylen_ = 0;
};
