// Test helper: waits for a condition with a generous limit instead of sleeping a guessed
// time.  Returns whether the condition came true.
#pragma once
#include <chrono>
#include <thread>

template <class F> bool waitfor(F cond, double seconds = 30.0) {
    auto limit = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(seconds));
    while (!cond()) {
        if (std::chrono::steady_clock::now() > limit) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
