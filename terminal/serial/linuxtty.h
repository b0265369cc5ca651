// The Linux tty back end of the serial driver: what dravik uses on Linux.
// Port 1 and port 2 are the devices named by "com1=" and "com2=" in the settings file
// (by default "dravik.cfg", defaults /dev/ttyS0 and /dev/ttyS1), read by whole lines, so a
// path may be as long as the system allows (config.h), or for this run the one device that
// setdevice names (dravik --device).  SetSerial opens the device without making it the
// controlling terminal, refuses anything that is not a tty or that another program holds
// (flock LOCK_EX|LOCK_NB and TIOCEXCL), and sets raw mode, the speed and the line format; a
// refusal says why (failure(): no such device; no permission, with the device's owner,
// group and mode, the user's groups and the fix, permission.h; in use by the process that
// /proc/locks names; the system's error text).  initserial starts a reader thread that
// moves every byte from the device into the receive ring at once and signals an eventfd
// (wakefd) so that the terminal's loop can sleep in poll().  A hang-up or a device failure
// sets SError to 2 after everything read before it is in the ring.  SerialOut waits at
// most 100 ms; SerialBreak is tcsendbreak (a pseudo-terminal takes it and drops it).
// i_disable only asks the reader to stop (safe in a signal handler); closeserial stops and
// joins it, lets what was sent go out, puts back the line settings it found, releases the
// lock and closes the device.  Ways out that skip closeserial (std::terminate, abort(), a
// fault, exit()) still put the settings back and clear exclusive mode (lastexit.h).
#pragma once
#include <termios.h>

#include <atomic>
#include <string>
#include <thread>

#include "terminal/serial/serial.h"

class LinuxSerial : public SerialBackend {
  public:
    LinuxSerial();
    ~LinuxSerial() override;
    LinuxSerial(const LinuxSerial &) = delete;
    LinuxSerial &operator=(const LinuxSerial &) = delete;

    int SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) override;
    void initserial() override;
    int SerialOut(unsigned char x) override;
    int SerialBreak() override;
    void i_disable() override;
    void closeserial() override;
    int wakefd() override { return wake_; }
    void wakeclear() override;
    SerialFailure failure() const override { return failure_; }
    std::string portname(int Port) const override;

    // The settings file that names the devices ("dravik.cfg" unless changed).
    void setconfigfile(const std::string &cfgfile) { cfgfile_ = cfgfile; }
    // A device for every port number, in place of "com1=" and "com2=" ("" : none).
    void setdevice(const std::string &path) { device_ = path; }
    // The device path that port 1 or 2 stands for now, "" for any other port (the
    // device set with setdevice for any port).
    std::string devicepath(int Port) const;

  private:
    void reader();
    void stopreader();
    void signalwake();

    std::string cfgfile_ = "dravik.cfg";
    std::string device_;
    int fd_ = -1;
    int wake_ = -1; // eventfd: bytes were put into the ring (or SError was set)
    int stop_ = -1; // eventfd: the reader is asked to stop
    bool saved_ = false;
    struct termios oldtio_ {};
    int slot_ = -1; // the line's entry for the restore on the last exit
    SerialFailure failure_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// Puts raw mode, the speed and the line format into tio (other fields kept); false, with
// tio unspecified, for a speed the platform cannot set or a format outside 5..8 data bits,
// 1 or 2 stop bits and parity 0 (none), 8 (odd) or 24 (even).
bool linuxlinesettings(struct termios &tio, int Speed, int Parity, int Bits, int StopBit);

// The process's Linux back end (created on first use, never destroyed).
SerialBackend &linuxserial();
LinuxSerial &linuxserialport();
