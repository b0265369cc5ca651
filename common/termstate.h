// The terminal's states, as dravik names them to the operator (the console's status
// command) and in the status file beside its logs, and as the JSON interface and the
// metrics read them back.  One list; the names are the texts shown and stored.
#pragma once
#include <optional>
#include <string_view>

enum class TermState {
    polling,     // statistics mode on, the device answering
    waiting,     // the device's port is gone or absent; dravik waits for it
    portrefused, // the port cannot be opened (a reason goes with it)
    statoff,     // connected, statistics mode off
    ending,      // the session is ending
};

// The state's name: "polling", "waiting for the device", "port refused", "statistics off",
// "ending".
std::string_view termstatename(TermState s);

// The state of a name, or nothing for a name that is none of them.
std::optional<TermState> termstateof(std::string_view name);
