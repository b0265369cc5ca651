// An in-memory serial back end for the terminal's unit tests.
// It owns no device: SetSerial answers with a result (and failure) the test chooses, SerialOut
// records every byte "sent" (or fails when the test says so) and every BREAK, and the test hands
// the terminal received bytes with receive(), which goes through the same ringput as a real
// receiver, so the ring, its overflow rule and SError behave as with a device.  Its wake-up
// descriptor is an eventfd that receive() signals.  Single-threaded use by the test.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "terminal/serial/serial.h"

class MemSerial : public SerialBackend {
  public:
    MemSerial();
    ~MemSerial() override;
    MemSerial(const MemSerial &) = delete;
    MemSerial &operator=(const MemSerial &) = delete;

    int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) override;
    void initserial() override;
    int SerialOut(unsigned char x) override;
    int SerialBreak() override;
    void i_disable() override;
    void closeserial() override;
    int wakefd() override { return wake_; }
    void wakeclear() override;
    SerialFailure failure() const override { return setresult == 0 ? SerialFailure{} : fail; }
    std::string portname(int Port) const override {
        return Port == 1 || Port == 2 ? "/dev/mem" + std::to_string(Port) : "";
    }

    // What the test controls.
    int setresult = 0;     // result of SetSerial
    SerialFailure fail;    // what failure() tells while setresult is not 0
    bool outfails = false; // SerialOut gives -1 and records nothing

    // Puts bytes into the receive ring as a receiver would (ignored after i_disable or
    // before initserial, as a stopped port receives nothing).
    void receive(const std::string &bytes);
    // Marks the device as hung up: SError becomes 2, as a real back end reports it.
    void hangup();

    // What the test looks at.
    std::string sent;                // every byte SerialOut accepted, in order
    std::vector<std::size_t> breaks; // each BREAK, as the number of bytes sent before it
    int port = 0, speed = 0, parity = 0, bits = 0, stopbit = 0; // last SetSerial arguments
    int setcalls = 0, initcalls = 0, disablecalls = 0, closecalls = 0;
    bool receiving = false;

  private:
    int wake_ = -1;
};
