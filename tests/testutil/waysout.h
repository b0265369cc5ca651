// Test helper: the ways a program can end that skip its normal shut-down, for death tests
// of what must be put back however it ends (the serial line, the operator's terminal).
// Each entry ends the calling process its own way and says which exit status that gives.
#pragma once
#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

inline bool failedend(int status) {
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct WayOut {
    const char *name;
    std::function<void()> end;
    std::function<bool(int)> status;
};

inline const WayOut waysout[] = {
    {"terminate", [] { std::terminate(); }, failedend},
    {"uncaught exception", [] { std::thread([] { throw 7; }).join(); }, failedend},
    {"abort", [] { std::abort(); }, failedend},
    {"segmentation fault", [] { raise(SIGSEGV); }, failedend},
    {"bus error", [] { raise(SIGBUS); }, failedend},
    {"exit", [] { std::exit(3); }, ::testing::ExitedWithCode(3)},
};
