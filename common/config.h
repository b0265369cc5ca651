// The settings reader of both programs.
// A settings file is read anew for every key, in pieces of at most 79 characters (a
// line longer than that is several pieces); the first piece that holds the key as a
// plain substring gives the value: everything behind the key's first occurrence up to
// the end of the piece, spaces kept.  The report and the terminal wrap this reader in a
// getconfig of their own with their file name and their answer for a missing value.
// The device paths of the terminal ("com1=", "com2=") are read by whole lines instead
// (getconfigline): a link under /dev/serial/by-id/ is longer than a piece.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

// Returns the value of key ptparname (including its "=") in the file cfgfile, in a
// static 80-byte buffer that the next call overwrites, or nullptr when the file cannot
// be opened or no piece holds the key.
const char *getconfigvalue(const char *cfgfile, const char *ptparname);

// The longest line getconfigline reads whole; the rest of a longer line is dropped, so
// its value is still longer than any path the system opens.
inline constexpr std::size_t configlinemax = 65536;

// As getconfigvalue, but by whole lines (text mode: CR LF is a line end): the first line
// that holds the key gives everything behind the key's first occurrence up to the line's
// end (up to a NUL byte, if one comes first); nothing when the file cannot be opened or
// no line holds the key.
std::optional<std::string> getconfigline(const char *cfgfile, const char *key);
