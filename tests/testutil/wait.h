// Test helper: waits for a condition with a generous limit instead of sleeping a guessed
// time.  waitfor() looks at the condition at once, then again after 1 ms, and doubles the
// pause up to 20 ms, so a quick answer is seen quickly and a long wait costs little.  It
// looks one last time when the limit has passed and returns whether the condition holds.
// The limit only bounds a failing test; a passing test never waits for it.
#pragma once
#include <chrono>
#include <thread>

template <class F>
bool waitfor(F cond, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::chrono::milliseconds pause(1);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
    return true;
}
