// The simulated device console behind devsim: pure dialogue logic, no I/O.
// feed() takes the bytes the terminal sent and gives back what the console answers: the
// echo (a CR is echoed as CR LF, the LF of a CR LF pair is swallowed), and after each line
// the answer: "sh dev <port>" a statistics block laid out as the poll record has it
// (common/pollrecord.h: the receive and transmit counter lines where the record's reader
// looks for them), "exit" a log-off message, an empty line nothing more, anything else an
// error line; every answer ends with the prompt without a line end.  The line-kill key
// (Ctrl-U) clears the line typed so far and is answered with CR LF and the prompt; a key
// sequence (common/keys.h) is taken whole and ignored.  The counters grow with the traffic level
// by elapsed clock time (time(), which libfaketime moves) or by a fixed step per poll.  The options
// add the test behaviours: restart, wrap, screen-control sequences, another answer shape,
// flood and hang-up requests, and a quiet device.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "common/keys.h"

struct DevSimOptions {
    std::uint64_t rxstart = 1000000, txstart = 500000; // counters at start
    double rxlevel = 0.30, txlevel = 0.18;             // fraction of 64000 bit/s
    bool flat = false;                                 // no variation over the day
    bool fixedstep = false; // grow by rxstep/txstep per poll, not by time
    std::uint64_t rxstep = 0, txstep = 0;
    int restartat = 0;         // at this poll the counters start again from 0 (0 = never)
    int wrapat = 0;            // at this poll the counters stand at 4294967295 (0 = never)
    bool wide = false;         // show counters beyond 32 bits instead of wrapping them
    bool screen = false;       // screen-control sequences in the answers
    bool oddshape = false;     // counter lines without ':'
    bool quiet = false;        // the device says nothing at all
    long floodbytes = 0;       // output flood size (0 = none)
    long floodrate = 0;        // flood bytes per second (0 = as fast as the line takes it)
    int floodat = 0;           // after the answer to this poll; 0 = after the first line
    int hangupat = 0;          // hang up after the answer to this poll (0 = never)
    long returnafterms = 0;    // ... and come back on a new pty after this long (0 = end)
    long slowanswerms = 0;     // spread each poll's answer over this long (0 = at once)
    bool exitonhangup = false; // end when the terminal closes the line
    bool withparent = false;   // end when the process that started devsim ends
    std::string link;          // symbolic link to the pty slave
    long ptygroup = -1;        // the slave's group, a group id (-1: as the system made it)
    long ptymode = -1;         // the slave's permission bits (-1: as the system made them)
    std::string transcript;    // file that gets every byte received
};

class DevSimDevice {
  public:
    explicit DevSimDevice(const DevSimOptions &opt, std::function<std::time_t()> clock = {});

    // The console's answer to the bytes received.
    std::string feed(const std::string &in);

    int polls() const { return polls_; }
    // Set once the answer after which the device hangs up has been given.
    bool hangupdue() const { return hangupdue_; }
    // The hang-up has been made (the device comes back later and goes on).
    void hangupdone() { hangupdue_ = false; }
    // Flood bytes still to send; the caller takes them with floodtake().
    long floodpending() const { return floodleft_; }
    std::string floodtake(long n);

    // The counters as the device would show them now (after the last poll).
    std::uint64_t rx() const { return rx_; }
    std::uint64_t tx() const { return tx_; }

    // Traffic level factor of the day curve at a local hour of day (0..24).
    static double daycurve(double hour);

  private:
    std::string line(const std::string &cmd);
    std::string statistics(const std::string &port);
    void grow();
    std::string shown(std::uint64_t v) const;

    DevSimOptions opt_;
    std::function<std::time_t()> clock_;
    std::string buf_;
    KeySequence keyseq_;
    bool lastcr_ = false;
    bool firstline_ = true;
    int polls_ = 0;
    std::uint64_t rx_, tx_;
    double rxfrac_ = 0, txfrac_ = 0;
    std::time_t last_;
    bool hangupdue_ = false;
    long floodleft_ = 0;
    long floodsent_ = 0;
    std::uint32_t seed_ = 12345;
};
