// The terminal's status file: one small file beside a device's logs, "terminal.status",
// that dravik rewrites whole (a new file renamed over the old one, so a reader sees the
// old or the new text, never a mix) on each change of its state and every 10 s, and that
// the JSON interface reads to tell a stopped terminal from a vanished device.  This module
// owns its format; the writer is terminal/statusfile, readers call readtermstatus.
//
// The format: one "key=value" line each, in this order, values without line ends:
//   state=waiting for the device      one of the names of termstate.h
//   since=1766703600                  when that state began (seconds since 1970, UTC)
//   heartbeat=1766703610              the last write (seconds since 1970, UTC)
//   path=/dev/serial/by-id/...        the device path the terminal opens
//   reason=no such device             why the port was refused ("" in other states)
// A reader takes the keys in any order, ignores keys it does not know and refuses a text
// without a known state or with a time that is no whole number.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/termstate.h"

inline constexpr char termstatusname[] = "terminal.status";
inline constexpr int termstatusbeat = 10; // seconds between writes while nothing changes

struct TermStatus {
    TermState state = TermState::statoff;
    std::int64_t since = 0;
    std::int64_t heartbeat = 0;
    std::string path;
    std::string reason;
    bool operator==(const TermStatus &) const = default;
};

// The file's text (line ends and other control characters in path and reason become
// spaces).
std::string termstatustext(const TermStatus &s);
// A text back; nothing for a text that is not a status.
std::optional<TermStatus> parsetermstatus(std::string_view text);

// Writes the status as file (a path): into file + ".new", then renamed over file.  False
// (errno set) when it cannot; the old file stays then.
bool writetermstatus(const std::string &file, const TermStatus &s);
// Reads file; nothing when it is missing, unreadable, over 64 KB or no status.
std::optional<TermStatus> readtermstatus(const std::string &file);
