/*
 * Keeps a fixed table of functions and runs it once, from whichever hook fires first. The hooks
 * share the flag ran: after std::terminate has run the table, the SIGABRT of a following abort()
 * finds the flag set and is only passed on.
 */
#include "terminal/serial/lastexit.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <exception>

namespace {

constexpr int slots = 8;
std::atomic<void (*)()> restores[slots];
std::atomic<int> used{0};
std::atomic<bool> ran{false};

const int faults[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int nfaults = sizeof faults / sizeof faults[0];
struct sigaction previous[nfaults];
std::terminate_handler previousterminate = nullptr;

void onterminate() {
    runlastexit();
    if (previousterminate) previousterminate();
    std::abort();
}

extern "C" void onfault(int sig, siginfo_t *info, void *) {
    runlastexit();
    // The previous disposition goes back before the handler returns; otherwise a retried fault
    // would enter this handler again without end.
    for (int i = 0; i < nfaults; ++i)
        if (faults[i] == sig) sigaction(sig, &previous[i], nullptr);
    // A fault raised by the processor comes again when the instruction is retried, now
    // to the previous disposition; one sent by abort() or kill() is sent again.
    if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) raise(sig);
}

extern "C" void onexit() {
    runlastexit();
}

void installhooks() {
    previousterminate = std::set_terminate(onterminate);
    struct sigaction sa {};
    sa.sa_sigaction = onfault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    for (int i = 0; i < nfaults; ++i)
        sigaction(faults[i], &sa, &previous[i]);
    std::atexit(onexit);
}

} // namespace

bool onlastexit(void (*fn)()) {
    int n = used.load();
    for (int i = 0; i < n; ++i)
        if (restores[i].load() == fn) return true;
    if (n >= slots) return false;
    // The slot is filled before used counts it, so a signal in between does not meet an unfilled
    // entry.
    restores[n].store(fn);
    used.store(n + 1);
    if (n == 0) installhooks();
    return true;
}

void runlastexit() {
    // Set before the first function runs, so a fault inside one of them does not start the table
    // again.
    if (ran.exchange(true)) return;
    for (int i = used.load() - 1; i >= 0; --i) {
        void (*fn)() = restores[i].load();
        if (fn) fn();
    }
}
