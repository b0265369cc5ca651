/*
 * Stands in for a serial device by recording calls and output in public fields and by feeding the
 * ring on request. Input passes only between initserial() and i_disable() or closeserial(), which
 * is what the receiving flag tracks.
 */
#include "terminal/serial/memserial.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "terminal/serial/ring.h"

MemSerial::MemSerial() {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

MemSerial::~MemSerial() {
    if (wake_ >= 0) close(wake_);
}

int MemSerial::SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) {
    ++setcalls;
    port = Port;
    speed = Speed;
    parity = Parity;
    bits = Bits;
    stopbit = StopBit;
    return setresult;
}

void MemSerial::initserial() {
    ++initcalls;
    ringreset();
    receiving = true;
}

int MemSerial::SerialOut(unsigned char x) {
    if (outfails) return -1;
    sent.push_back(static_cast<char>(x));
    return 0;
}

int MemSerial::SerialBreak() {
    if (outfails || !receiving) return -1;
    // The position is the count of bytes sent so far: a break after "ab" is stored as 2.
    breaks.push_back(sent.size());
    return 0;
}

void MemSerial::i_disable() {
    ++disablecalls;
    receiving = false;
}

void MemSerial::closeserial() {
    ++closecalls;
    receiving = false;
}

void MemSerial::wakeclear() {
    std::uint64_t n;
    if (wake_ >= 0) {
        // The descriptor is non-blocking, so once the counter is zero read() fails and the loop
        // ends instead of hanging.
        while (read(wake_, &n, sizeof n) > 0) {
        }
    }
}

void MemSerial::receive(const std::string &bytes) {
    if (!receiving) return;
    for (char c : bytes)
        ringput(static_cast<unsigned char>(c));
    std::uint64_t one = 1;
    if (wake_ >= 0 && !bytes.empty()) {
        [[maybe_unused]] ssize_t r = write(wake_, &one, sizeof one);
    }
}

void MemSerial::hangup() {
    // SError is stored before the wake-up is signalled, so a loop woken by it already finds the
    // failure.
    SError.store(2);
    std::uint64_t one = 1;
    if (wake_ >= 0) {
        [[maybe_unused]] ssize_t r = write(wake_, &one, sizeof one);
    }
}
