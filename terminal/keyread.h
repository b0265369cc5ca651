// Key sequences from the operator's keyboard.  Cursor, function and editing keys arrive
// as ESC and a few more bytes at once (keys.h); ESC alone is the key that ends the
// program.  The main loop and the operator's command line call keysequencetail() right
// after an ESC key: it takes the bytes that follow within keyseqwaitms of each other, up
// to the sequence's final byte, and gives them without the ESC; an empty result means a
// lone ESC (nothing followed in time, the keys ended, or a signal came).
#pragma once
#include <string>

#include "common/keys.h"

class Console;

inline constexpr int keyseqwaitms = 50;

std::string keysequencetail(Console &con, int waitms = keyseqwaitms);
