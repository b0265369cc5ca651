#include "terminal/serial/serial.h"

#include "terminal/serial/ring.h"

std::atomic<std::int16_t> SError{0};

namespace {
SerialBackend *current = nullptr;
}

void serialbackend(SerialBackend *backend) {
    current = backend;
}

int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) {
    return current ? current->SetSerial(Port, Speed, Parity, Bits, StopBit) : -1;
}
void initserial() {
    if (current) current->initserial();
}
int getccb() {
    return ringget();
}
int SerialOut(unsigned char x) {
    return current ? current->SerialOut(x) : -1;
}
void i_disable() {
    if (current) current->i_disable();
}
void closeserial() {
    if (current) current->closeserial();
}
int serialwakefd() {
    return current ? current->wakefd() : -1;
}
void serialwakeclear() {
    if (current) current->wakeclear();
}
