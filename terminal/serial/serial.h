// The serial port driver as the terminal sees it.
// The operations keep the driver's classic contract: SetSerial selects and sets up a port
// (0 or -1), initserial starts reception into the 16384-byte receive ring, getccb hands
// out one received byte or -1 without waiting, SerialOut sends one byte with a bounded
// wait (0 or -1), SerialBreak sends a BREAK (the line held at space for a quarter of a
// second; 0, or -1 when no port is open or the line cannot take it), i_disable stops
// reception, closeserial releases the port.  SError is
// the shared error state: 0 none, 1 receive ring overflow, 2 the device hung up or failed.
// lastreceived tells when the driver last received a byte (the receiver put it into the
// ring), so that the terminal measures the device's quiet from the line, not from the
// moment its loop got round to the byte.
// The work is done by one back end at a time (a Linux tty, the PC's 8250 UART, a test
// double), chosen with serialbackend() before SetSerial.  After a failed SetSerial the
// back end tells why (serialfailure): the kind, which the caller may act on (a device
// that is not there may come back), and a reason for the operator.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// How long a BREAK holds the line at space, in ms: as long as tcsendbreak's shortest,
// well beyond a character frame at any speed the line runs at.
inline constexpr unsigned breakms = 250;

extern std::atomic<std::int16_t> SError;

// Why SetSerial failed.
enum class PortError {
    none,        // the last SetSerial succeeded (or the back end does not say)
    absent,      // no such device
    permission,  // the device is there, this user may not open it
    busy,        // another program holds it
    unsupported, // a port number or line settings the back end cannot set
    other,       // anything else (the reason holds the system's error text)
};
struct SerialFailure {
    PortError error = PortError::none;
    std::string reason; // one line for the operator, without the device path
};

class SerialBackend {
  public:
    virtual ~SerialBackend() = default;
    virtual int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) = 0;
    virtual void initserial() = 0;
    virtual int SerialOut(unsigned char x) = 0;
    // A BREAK on the line, after the bytes sent before it; 0, or -1 when it cannot be sent.
    virtual int SerialBreak() { return -1; }
    virtual void i_disable() = 0;
    virtual void closeserial() = 0;
    // A descriptor that turns readable when a byte has been put into the ring, so that an
    // idle caller can sleep in poll(); -1 when the back end has none.
    virtual int wakefd() { return -1; }
    // Clears the wake-up after the caller woke (drains the descriptor).
    virtual void wakeclear() {}
    // Why the last SetSerial failed.
    virtual SerialFailure failure() const { return {}; }
    // The device that a port number stands for ("" when the back end names none).
    virtual std::string portname(int /*Port*/) const { return ""; }
};

// Selects the back end that the operations below use (not owned).
void serialbackend(SerialBackend *backend);

int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit);
void initserial();
int getccb();
// The monotonic ms (the terminal's nowms clock) of the last byte received; 0 for none.
std::int64_t lastreceived();
int SerialOut(unsigned char x);
int SerialBreak();
void i_disable();
void closeserial();
int serialwakefd();
void serialwakeclear();
SerialFailure serialfailure();
std::string serialportname(int Port);

// The line settings as operators write them: "9600 8N1" (parity 0 N, 8 O, 24 E).
std::string linesettingtext(int Speed, int Parity, int Bits, int StopBit);
