// The device's screen-control sequences.  The main loop calls terminal() when the
// device sent ESC; terminal() takes the rest of the sequence from the receive ring up to
// and including a final letter (J, H, K, D or C) and applies it to the console: "[H"
// homes the cursor, "[2J" clears the screen, any other sequence with a ';' moves the
// cursor to the row read from its second character and the column read after its first
// ';'; all else is dropped.  None of its bytes is shown or logged.  A sequence keeps at
// most 78 characters before its final letter (later ones are dropped until the final
// letter comes); a sequence that gets no byte for the session's seqtimeout_ms is
// abandoned without effect, and so is one broken off by a signal.
#pragma once

class Console;
struct Session;

void terminal(Session &s);

// Applies one complete sequence (without its ESC) to con, as terminal() does.
void applycontrol(Console &con, const char *control);
