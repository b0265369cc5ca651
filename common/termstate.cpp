#include "common/termstate.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<TermState, std::string_view>, 5> names{{
    {TermState::polling, "polling"},
    {TermState::waiting, "waiting for the device"},
    {TermState::portrefused, "port refused"},
    {TermState::statoff, "statistics off"},
    {TermState::ending, "ending"},
}};
} // namespace

std::string_view termstatename(TermState s) {
    for (const auto &[state, name] : names)
        if (state == s) return name;
    return "";
}

std::optional<TermState> termstateof(std::string_view name) {
    for (const auto &[state, text] : names)
        if (text == name) return state;
    return std::nullopt;
}
