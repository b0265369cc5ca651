// The terminal's state in one word, as dravik's status command shows it and as a status
// file names it for the JSON interface: "polling" (statistics mode on, the device there),
// "waiting for the device" (it is absent or has hung up; dravik tries it again),
// "port refused" (the port cannot be used for another reason; dravik ends),
// "statistics off" (the terminal runs without polling) and "ending" (the shut-down has
// begun).  This is the one place that knows the names.
#pragma once
#include <string_view>

enum class TermState { polling, waiting, refused, statsoff, ending };

// The name of a state.
const char *termstatename(TermState s);

// The state a name stands for (the whole text, exactly); false for any other text.
bool termstatefromname(std::string_view name, TermState &s);
