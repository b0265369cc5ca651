// The command key: the one key that dravik takes from the device (Ctrl-T unless
// "cmdkey=" in the settings names another), followed by one key that says what to do.
// The main loop hands every key from the operator to CommandKey::take before anything
// else: a key outside a command gives send (the loop goes on with it as before: '$', ESC,
// or a key for the device); the command key itself gives none and waits for the next
// key, which gives the command (help '?', brk 'b', ctrlc 'c', esc 'e', log 'l', stamps
// 't', status 's', quit 'q', upper case alike), sendkey for the command key typed again
// (it goes to the device once), cancel for ESC (the caller drops a key sequence whole)
// and unknown for any other key.  Neither the command key nor the key after it reaches
// the device.  Pure: no I/O.  The settings read the key from "cmdkey=" (settings.h).
#pragma once
#include <string>

inline constexpr unsigned char cmdkeydefault = 0x14; // Ctrl-T

enum class KeyAction {
    send,    // not a command: the key goes on as usual
    none,    // the command key: the next key says what to do
    help,    // list the command keys
    brk,     // send a BREAK
    ctrlc,   // send Ctrl-C
    esc,     // send ESC; the session goes on
    log,     // session log on or off
    stamps,  // timestamps on or off
    status,  // show the status
    quit,    // end the session as a lone ESC does
    sendkey, // the command key typed twice: sent once
    cancel,  // ESC after the command key: nothing
    unknown, // any other key after the command key
};

class CommandKey {
  public:
    explicit CommandKey(unsigned char key = cmdkeydefault) : key_(key) {}
    void setkey(unsigned char key) { key_ = key; }
    unsigned char key() const { return key_; }
    // The command key has been typed and the next key is awaited.
    bool pending() const { return pending_; }
    KeyAction take(unsigned char c);

  private:
    unsigned char key_;
    bool pending_ = false;
};

// A key's name for the operator: "Ctrl-T", "DEL", "x".
std::string keyname(unsigned char c);
