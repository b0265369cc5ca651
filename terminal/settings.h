// The terminal's settings, read from a settings file (by default "dravik.cfg" in the
// working directory; the caller names it).  getconfig gives a key's value or nullptr when
// the file or the key is missing (an empty text when the key is there with nothing behind
// it).  loadsettings reads the six keys in their order; when "qtime=" has no value every
// setting takes its default, else every setting takes what was read (a missing key gives
// an empty text, so port 0).  Then logpath is put in front of logname and sumname; a
// composed name that does not fit its 80-byte buffer is refused (left empty, so that
// opening it fails with a message) rather than cut to another name.
// Beside the six, "linekill=" names the key that clears the device's input line (sent
// before a poll when the operator has left a line half typed, operatorline.h): a control
// key in caret notation ("^U") or a byte value in decimal (1..127); missing or anything
// else gives Ctrl-U.  "cmdkey=" names the command key the same way (cmdkey.h; Ctrl-T).
#pragma once
#include <cstdint>
#include <string>

#include "terminal/cmdkey.h"
#include "terminal/operatorline.h"

struct Settings {
    std::string cfgname = "dravik.cfg"; // the settings file
    char szport[20] = "";
    char logname[80] = "";
    char sumname[80] = "";
    char logpath[80] = "";
    char devname[30] = "";
    char szqtime[20] = "";
    int port = 0;
    std::int32_t qtime = 0;
    unsigned char linekill = linekilldefault; // "linekill=": the device's line-kill key
    unsigned char cmdkey = cmdkeydefault;     // "cmdkey=": dravik's command key

    const char *getconfig(const char *ptparname) const;
    void loadsettings();
    // logpath followed by name into dst (80 bytes); false (and dst empty) when it does not fit.
    bool withpath(char (&dst)[80], const char *name) const;
};

// The line-kill key a "linekill=" value names (nullptr: none given).
unsigned char linekillkey(const char *value);
// The key a settings value names in caret notation or as a decimal byte value (1..127),
// or fallback.
unsigned char keysetting(const char *value, unsigned char fallback);
// The command key a "cmdkey=" value names, the same way; missing, anything else, and the
// keys that must stay what they are (ESC, '$', Enter, LF, NUL) give Ctrl-T.
unsigned char cmdkeysetting(const char *value);
