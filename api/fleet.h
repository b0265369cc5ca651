// The fleet view of the interface and the terminal's state as the interface reads it.
// view=fleet answers, in one request, every device of the host with what the overview
// page shows of it: the terminal's state from its status file (common/termstatus.h),
// the shares and kbit/s of the latest interval and the age of the last poll, today's
// bytes and today's shares hour by hour.  Today is the program clock's day at the
// request's time; its bytes are the day's intervals by the counter rule (dayrow.h), the
// one from the last record of an earlier day included, over today's daily logs (a
// terminal restarted today) and the active log while its first record is of today, so
// they are the totals view's figures of today.  A device whose settings cannot be read
// stays in the list with an error text and no figures.  Reads only; called by the
// request dispatch (apiviews) and, for the terminal's state, by the metrics.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "api/apianswer.h"
#include "api/apidevice.h"
#include "api/apilog.h"
#include "common/termstatus.h"

// A heartbeat older than this (seconds) is a terminal that is down.
inline constexpr std::int64_t terminalupage = 30;

// The terminal's state at real time now, from the device's status file.
struct TerminalNow {
    std::optional<TermStatus> status; // nothing: no file, or none that can be read
    bool up = false;                  // the heartbeat is younger than terminalupage
    bool connected = false;           // the status says the device's port is open (polling,
                                      // statistics off), whether or not the terminal is up
};
TerminalNow terminalnow(const Device &d, std::int64_t now);

// One direction of an interval as {"bytes":B,"share":P,"kbps":K} after key (share and
// kbit/s null for a gap, an interval over capacity or one without a figure).
void intervaldirection(std::string &o, const char *key, std::uint32_t bytes, const ApiInterval &iv,
                       std::int32_t bandwidth);

// view=fleet; now: the request's real time.
Answer viewfleet(const ApiSite &site, std::int64_t now);
