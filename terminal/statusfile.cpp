/*
 * Decides when the session's state goes to the status file. Step, refusal and ending all pass
 * through put, which compares them with the last successful write. statusopen must come first,
 * since put does nothing while the file name is empty.
 */
#include "terminal/statusfile.h"

#include <ctime>

#include "terminal/clock.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"

namespace {

TermState sessionstate(const Session &s) {
    // Tested before down, so a port that has failed is not reported as waited for.
    if (s.port.failed) return TermState::portrefused;
    if (s.port.down) return TermState::waiting;
    return s.state.statflag ? TermState::polling : TermState::statoff;
}

// force writes an unchanged state before the beat is due, but does not override the wait after a
// failed write.
void put(Session &s, TermState state, const std::string &reason, bool force) {
    StatusFile &f = s.status;
    if (f.file.empty()) return;
    std::int64_t now = nowms();
    bool changed = !f.written || state != f.last.state || reason != f.last.reason;
    bool due = now - f.lastms >= termstatusbeat * 1000;
    // After a failed write the next try waits a beat, change or not.
    if (f.failing && !due) return;
    if (!changed && !force && !due) return;
    TermStatus next = f.last;
    std::int64_t wall = std::int64_t(std::time(nullptr));
    // A plain heartbeat write keeps the earlier since.
    if (changed) next.since = wall;
    next.state = state;
    next.reason = reason;
    next.heartbeat = wall;
    next.path = serialportname(s.settings.port);
    f.lastms = now; // a failed write is tried again a beat later, not on every pass
    f.failing = !writetermstatus(f.file, next);
    if (!f.failing) {
        f.last = next;
        f.written = true;
    }
}

} // namespace

void statusopen(Session &s) {
    s.status = StatusFile{};
    s.status.file = std::string(s.settings.logpath) + termstatusname;
}

void statusstep(Session &s) {
    TermState state = sessionstate(s);
    // Passing the recorded reason back keeps a standing refusal from counting as a change, which
    // would blank its reason.
    put(s, state, state == TermState::portrefused ? s.status.last.reason : "", false);
}

void statusrefused(Session &s, const std::string &reason) {
    put(s, TermState::portrefused, reason, true);
}

void statusending(Session &s) {
    // A refusal already on file stays there with its reason.
    if (s.status.written && s.status.last.state == TermState::portrefused) return;
    put(s, TermState::ending, "", true);
}
