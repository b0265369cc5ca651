/*
 * Maps states to names and back by searching one table, so the two directions cannot disagree; a
 * state without a row gets an empty name.
 */
#include "common/termstate.h"

namespace {

struct Named {
    TermState state;
    const char *name;
};
constexpr Named names[] = {
    {TermState::polling, "polling"},      {TermState::waiting, "waiting for the device"},
    {TermState::refused, "port refused"}, {TermState::statsoff, "statistics off"},
    {TermState::ending, "ending"},
};

} // namespace

const char *termstatename(TermState s) {
    for (const Named &n : names)
        if (n.state == s) return n.name;
    return "";
}

bool termstatefromname(std::string_view name, TermState &s) {
    for (const Named &n : names) {
        if (name == n.name) {
            s = n.state;
            return true;
        }
    }
    // s keeps its old value here.
    return false;
}
