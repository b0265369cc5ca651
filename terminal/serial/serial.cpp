/*
 * Forwards the driver's operations to the back end held in current, while getccb and lastreceived
 * read the ring directly. With no back end chosen, calls that report success give -1 and the
 * others do nothing or return an empty value.
 */
#include "terminal/serial/serial.h"

#include "terminal/serial/ring.h"

std::atomic<std::int16_t> SError{0};

namespace {
SerialBackend *current = nullptr;
}

// The back end used before is not closed here.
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
std::int64_t lastreceived() {
    return ringlastms();
}
int SerialOut(unsigned char x) {
    return current ? current->SerialOut(x) : -1;
}
int SerialBreak() {
    return current ? current->SerialBreak() : -1;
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
// Without a back end the kind is none, although SetSerial returned -1.
SerialFailure serialfailure() {
    return current ? current->failure() : SerialFailure{};
}
std::string serialportname(int Port) {
    return current ? current->portname(Port) : "";
}

std::string linesettingtext(int Speed, int Parity, int Bits, int StopBit) {
    // Speed 9600, parity 24, 7 bits and 1 stop bit give "9600 7E1"; an unknown parity code shows
    // as '?'.
    char p = Parity == 0 ? 'N' : Parity == 8 ? 'O' : Parity == 24 ? 'E' : '?';
    return std::to_string(Speed) + " " + std::to_string(Bits) + p + std::to_string(StopBit);
}
