/*
 * Passes bytes from one receiver to one reader through two indexes, without a lock. ringput fills
 * the slot at endbuf and moves the index on; ringget takes slots from startbuf until the two are
 * equal. A count and a time of arrival are kept beside them.
 */
#include "terminal/serial/ring.h"

#include <chrono>

#include "terminal/serial/serial.h"

signed char ccbuf[ringsize];
std::atomic<std::uint16_t> startbuf{0};
std::atomic<std::uint16_t> endbuf{0};

namespace {
std::atomic<std::uint64_t> received{0};
std::atomic<std::int64_t> lastms{0};

std::int64_t steadyms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Neither side may be running, as the stores are separate. SError keeps its value.
void ringreset() {
    startbuf.store(0, std::memory_order_relaxed);
    endbuf.store(0, std::memory_order_release);
    received.store(0, std::memory_order_release);
    lastms.store(0, std::memory_order_release);
}

void ringput(unsigned char c) {
    std::uint16_t end = endbuf.load(std::memory_order_relaxed);
    // The mask wraps 16383 + 1 to 0 and must stay ringsize - 1.
    std::uint16_t next = std::uint16_t((end + 1) & 0x3FFF);
    if (next == startbuf.load(std::memory_order_acquire)) SError.store(1);
    ccbuf[end] = static_cast<signed char>(c);
    endbuf.store(next, std::memory_order_release);
    // Raised after endbuf, so whoever sees the new count also sees the byte published.
    received.fetch_add(1, std::memory_order_release);
    lastms.store(steadyms(), std::memory_order_release);
}

int ringget() {
    std::uint16_t start = startbuf.load(std::memory_order_relaxed);
    if (start == endbuf.load(std::memory_order_acquire)) return -1;
    int value = ccbuf[start];
    startbuf.store(std::uint16_t((start + 1) % ringsize), std::memory_order_release);
    return value;
}

unsigned ringcount() {
    // The mask undoes the wrap: end 2 less start 16380 is -16378, which becomes 6.
    return unsigned(endbuf.load(std::memory_order_acquire) -
                    startbuf.load(std::memory_order_acquire)) &
           0x3FFFu;
}

std::uint64_t ringreceived() {
    return received.load(std::memory_order_acquire);
}

std::int64_t ringlastms() {
    return lastms.load(std::memory_order_acquire);
}
