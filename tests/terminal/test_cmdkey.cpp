// The command key's state machine, the "cmdkey=" values and the state names, key by key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/termstate.h"
#include "terminal/cmdkey.h"
#include "terminal/settings.h"

namespace {

// Each row: the keys typed one after another and what each gives.
TEST(CommandKey, KeyByKey) {
    using A = KeyAction;
    // The command key stands in a literal of its own before b, c, e and B because these are hex
    // digits: "\x14b" would be read as one escape. Before l, t, s, q and x no split is needed.
    struct {
        const char *name;
        std::string keys;
        std::vector<A> actions;
    } rows[] = {
        {"plain keys pass", "ab$\x1b", {A::send, A::send, A::send, A::send}},
        {"list", "\x14?", {A::none, A::help}},
        {"BREAK",
         "\x14"
         "b",
         {A::none, A::brk}},
        {"Ctrl-C",
         "\x14"
         "c",
         {A::none, A::ctrlc}},
        {"ESC",
         "\x14"
         "e",
         {A::none, A::esc}},
        {"session log", "\x14l", {A::none, A::log}},
        {"timestamps", "\x14t", {A::none, A::stamps}},
        {"status", "\x14s", {A::none, A::status}},
        {"end", "\x14q", {A::none, A::quit}},
        {"upper case alike",
         "\x14"
         "B\x14Q",
         {A::none, A::brk, A::none, A::quit}},
        {"twice sends it once", "\x14\x14\x14", {A::none, A::sendkey, A::none}},
        {"ESC cancels",
         "\x14\x1b"
         "b",
         {A::none, A::cancel, A::send}},
        {"an unknown key, then keys pass again", "\x14xq", {A::none, A::unknown, A::send}},
        {"'$' after the command key is no command", "\x14$", {A::none, A::unknown}},
        {"Enter after the command key", "\x14\r\r", {A::none, A::unknown, A::send}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // A new machine for each row, so that a row ending with the command key still pending,
        // such as the one that types it three times, does not change the next.
        CommandKey k;
        // Stops the test before actions[i] could be read past the end of a row whose lists differ
        // in length.
        ASSERT_EQ(r.keys.size(), r.actions.size());
        for (std::size_t i = 0; i < r.keys.size(); ++i) {
            EXPECT_EQ(k.take(static_cast<unsigned char>(r.keys[i])), r.actions[i]) << "key " << i;
        }
    }
}

// With 0x01 as the command key, 0x14 is a plain key and passes. pending() holds only between the
// command key and the key after it.
TEST(CommandKey, AnotherCommandKey) {
    CommandKey k(0x01); // Ctrl-A
    EXPECT_EQ(k.take(0x14), KeyAction::send);
    EXPECT_EQ(k.take(0x01), KeyAction::none);
    EXPECT_TRUE(k.pending());
    EXPECT_EQ(k.take('b'), KeyAction::brk);
    EXPECT_FALSE(k.pending());
    EXPECT_EQ(k.take(0x01), KeyAction::none);
    EXPECT_EQ(k.take(0x01), KeyAction::sendkey);
}

// The caret form stands for the code 0x40 below the character: ^A is 0x41 - 0x40 = 0x01, ^] is
// 0x1D; ^? is DEL. A bare number is decimal, and blanks and the line end around a value do not
// count. Values that cannot be used fall back to 0x14: out of range (0, 128), malformed, or a key
// with another use in the console (ESC, CR, LF, '$').
TEST(CommandKey, SettingValues) {
    struct {
        const char *value; // nullptr: no "cmdkey=" line
        unsigned char key;
    } rows[] = {
        {nullptr, 0x14}, {"", 0x14},       {"^A", 0x01}, {"^a", 0x01}, {" ^] \r\n", 0x1D},
        {"2", 0x02},     {"127", 0x7F},    {"^?", 0x7F}, {"0", 0x14},  {"128", 0x14},
        {"^[", 0x14},    {"27", 0x14},     {"36", 0x14}, {"13", 0x14}, {"^M", 0x14},
        {"^J", 0x14},    {"ctrl-t", 0x14}, {"^", 0x14},  {"x", 0x14},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(none)");
        EXPECT_EQ(cmdkeysetting(r.value), r.key);
    }
}

// A control code is named by the character 0x40 above it, so 0x00 gives Ctrl-@ and 0x14 gives
// Ctrl-T.
TEST(CommandKey, KeyNames) {
    struct {
        unsigned char key;
        const char *name;
    } rows[] = {{0x14, "Ctrl-T"}, {0x01, "Ctrl-A"}, {0x1D, "Ctrl-]"}, {0x00, "Ctrl-@"},
                {0x7F, "DEL"},    {' ', "Space"},   {'x', "x"},       {'?', "?"}};
    for (const auto &r : rows)
        EXPECT_EQ(keyname(r.key), r.name) << int(r.key);
}

// The state names are the ones a status file carries; each reads back as its state.
TEST(TermState, NamesReadBack) {
    struct {
        TermState state;
        const char *name;
    } rows[] = {
        {TermState::polling, "polling"},
        {TermState::waiting, "waiting for the device"},
        {TermState::portrefused, "port refused"},
        {TermState::statoff, "statistics off"},
        {TermState::ending, "ending"},
    };
    // termstateof gives an optional; comparing it whole makes an unknown name a plain failure
    // instead of a read of an empty optional.
    for (const auto &r : rows) {
        EXPECT_EQ(termstatename(r.state), r.name);
        EXPECT_EQ(termstateof(r.name), r.state) << r.name;
    }
    // The match is exact: other case, a trailing blank or only the first word of a longer name
    // gives no state.
    for (const char *bad : {"", "Polling", "polling ", "waiting", "statistics"})
        EXPECT_FALSE(termstateof(bad).has_value()) << bad;
}

} // namespace
