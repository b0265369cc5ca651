// The terminal's console when a journal keeps it (--brief, as the service unit runs
// dravik).  In place of the start page, briefstart() writes one line: the device, its
// line settings, qtime and the statistics log.  The state lines (device absent, gone,
// back), a refused port and the end of the program become one line each on standard
// error, each naming the device (brief()); without --brief they are the console's usual
// texts.  A service that restarts every 10 s would repeat the same lines all day, so a
// line goes out at most once a minute: a small stamp file per line in the log directory
// (".said-" and a hash of the line; its text the time it was last written, how many
// times it was held back since and from when) says when it was last written, across
// restarts of the program; the next line written after a hold says how many were held.
// Where no stamp can be kept, every line is written.
#pragma once
#include <cstdint>
#include <string>

struct Session;

inline constexpr std::int64_t brieflimit = 60; // seconds between two copies of a line

// The device as the lines name it: its path, or "port N" for a port with none.
std::string journaldevice(Session &s);

// Whether line may be written now, by the stamp of line in directory dir at wall-clock
// second now; updates the stamp either way.  note gets " (3 more times since 23:01:10)"
// after a hold, else "".
bool journaldue(const std::string &dir, const std::string &line, std::int64_t now,
                std::string &note);

void briefstart(Session &s);
// One state or error line: with --brief on standard error (at most once a minute), as
// "DEVICE: text" unless text names the device already; else text as a state line of the
// console (Console::stateprintf).
void brief(Session &s, const std::string &text);
