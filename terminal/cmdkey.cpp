/*
 * A two-state reader: pending_ remembers that the command key came last, and the next key,
 * whatever it is, clears it and picks the action.
 */
#include "terminal/cmdkey.h"

#include "common/keys.h"

KeyAction CommandKey::take(unsigned char c) {
    if (!pending_) {
        if (c != key_) return KeyAction::send;
        pending_ = true;
        return KeyAction::none;
    }
    pending_ = false;
    // Tested before the letters, so a command key set to 'b' and typed twice gives sendkey, not
    // brk.
    if (c == key_) return KeyAction::sendkey;
    switch (c) {
    case '?':
        return KeyAction::help;
    case 'b':
    case 'B':
        return KeyAction::brk;
    case 'c':
    case 'C':
        return KeyAction::ctrlc;
    case 'e':
    case 'E':
        return KeyAction::esc;
    case 'l':
    case 'L':
        return KeyAction::log;
    case 't':
    case 'T':
        return KeyAction::stamps;
    case 's':
    case 'S':
        return KeyAction::status;
    case 'q':
    case 'Q':
        return KeyAction::quit;
    case keyesc:
        return KeyAction::cancel;
    default:
        return KeyAction::unknown;
    }
}

std::string keyname(unsigned char c) {
    if (c == 127) return "DEL";
    // Adding '@' (64) gives the letter: 0x14 + 64 = 84, 'T'.
    if (c < 32) return std::string("Ctrl-") + char(c + '@');
    if (c == ' ') return "Space";
    if (c > 127) return std::to_string(int(c));
    return std::string(1, char(c));
}
