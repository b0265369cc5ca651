// The terminal's console: the operations that the rest of dravik uses to talk to the
// operator (getch, putch, conprintf, conerror, gotoxy, clrscr, kbhit).
// Every output operation changes the screen model (screen.h) and tells the active
// renderer; the renderer decides what reaches the real terminal: the ncurses renderer
// draws the model, the plain renderer writes standard output and the error stream as a
// stream and ignores cursor control.  Keys are bytes read from the key descriptor
// (standard input); the end of the input means that no more keys come.
#pragma once
#include <cstddef>

#include "terminal/renderer.h"
#include "terminal/screen.h"

extern Screen screen;

// Selects the renderer (not owned); nullptr writes to the model only.
void setrenderer(Renderer *r);

// Output.
void putch(int c);
void conputs(const char *s);
void conprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void conerror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void gotoxy(int x, int y);
void clrscr();
void consoleflush();

// Keys.  The key descriptor is standard input unless a test sets another.
void setkeyfd(int fd);
// Descriptor to watch for keys, or -1 once the input has ended.
int keyfd();
// True when a key is waiting; never waits.
bool kbhit();
// The next key, waiting for it; -1 when no more keys come (end of input) or the wait
// was broken by a signal (signals.h).
int getch();
// Forget buffered keys and the end-of-input state (tests).
void keysreset();
