// The terminal's settings, read from "dravik.cfg" in the current directory.
// getconfig gives a key's value or nullptr when the file or the key is missing (an
// empty text when the key is there with nothing behind it).  loadsettings reads the six
// keys in their order; when "qtime=" has no value every setting takes its default, else
// every setting takes what was read (a missing key gives an empty text, so port 0).
// Then logpath is put in front of logname and sumname; a composed name that does not
// fit its 80-byte buffer is refused (left empty, so that opening it fails with a message)
// rather than cut to another name.
#pragma once
#include <cstdint>

const char *getconfig(const char *ptparname);

extern char szport[20];
extern char logname[80];
extern char sumname[80];
extern char logpath[80];
extern char devname[30];
extern char szqtime[20];
extern int port;
extern std::int32_t qtime;

// The settings file name ("dravik.cfg"); tests may point it elsewhere.
extern const char *cfgname;

void loadsettings();

// logpath followed by name into dst (80 bytes); false (and dst empty) when it does not fit.
bool withpath(char (&dst)[80], const char *name);
