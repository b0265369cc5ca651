// The keys that the terminal (dravik) and the device simulator (devsim) both know: the
// device's default line-kill key, and key sequences as a terminal sends them for cursor,
// function and editing keys: ESC, then "[" (CSI) or "O" (SS3) and parameter bytes up to a
// final byte in 0x40-0x7E (Up is ESC [ A, F1 ESC O P, Home ESC [ H or ESC [ 1 ~); ESC and
// any other byte is a sequence of two (Alt and a key).  KeySequence follows one sequence
// byte by byte, so that the terminal can pass it on whole and the device simulator can
// take it whole; it is pure and owns nothing.  A sequence that runs past keyseqcap bytes
// ends there, so a stray ESC in a stream cannot swallow the rest of it.
#pragma once
#include <cstddef>

inline constexpr unsigned char linekilldefault = 0x15; // Ctrl-U: clears the device's line
inline constexpr unsigned char keyesc = 27;
inline constexpr std::size_t keyseqcap = 16;

class KeySequence {
  public:
    // Starts a sequence (the ESC has been taken).
    void start() {
        active_ = true;
        length_ = 1;
    }
    bool active() const { return active_; }
    // Takes the next byte of an active sequence; true when it was the sequence's last.
    bool take(unsigned char c) {
        ++length_;
        bool introducer = length_ == 2 && (c == '[' || c == 'O');
        bool last = !introducer && (length_ == 2 || (c >= 0x40 && c <= 0x7E));
        if (last || length_ >= keyseqcap) active_ = false;
        return !active_;
    }

  private:
    bool active_ = false;
    std::size_t length_ = 0;
};
