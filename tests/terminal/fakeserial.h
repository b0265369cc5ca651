// Test double of the serial driver's back end: records what is sent and lets a test put
// "received" bytes into the receive ring.
#pragma once
#include <string>

#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"

class FakeSerial : public SerialBackend {
  public:
    int SetSerial(int Port, int, int, int, int) override { return Port == 1 || Port == 2 ? 0 : -1; }
    void initserial() override { ringreset(); }
    int SerialOut(unsigned char x) override {
        sent += char(x);
        return 0;
    }
    void i_disable() override {}
    void closeserial() override {}

    // Bytes as if the device had sent them.
    static void receive(const std::string &bytes) {
        for (unsigned char c : bytes)
            ringput(c);
    }

    std::string sent;
};
