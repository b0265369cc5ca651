// The settings reader of both programs.
// A settings file is read anew for every key, in pieces of at most 79 characters (a
// line longer than that is several pieces); the first piece that holds the key as a
// plain substring gives the value: everything behind the key's first occurrence up to
// the end of the piece, spaces kept.  The report and the terminal wrap this reader in a
// getconfig of their own with their file name and their answer for a missing value.
#pragma once

// Returns the value of key ptparname (including its "=") in the file cfgfile, in a
// static 80-byte buffer that the next call overwrites, or nullptr when the file cannot
// be opened or no piece holds the key.
const char *getconfigvalue(const char *cfgfile, const char *ptparname);
