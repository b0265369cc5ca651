// genlog: writes realistic statistics logs and sum files for the benchmarks.
// It simulates the device console as the terminal logs it: every poll record is a marker
// line "time=<t>" continuing the previous prompt "[Save] bcc> ", the echo of the poll
// command, and the device's answer to "sh dev" with the receive counter on the third and
// the transmit counter on the ninth line after the echo, ending with the prompt without a
// line end.  Lines end in CR LF.  The layout of a record (marker, echo, counter lines,
// line end) comes from the poll-record module, common/pollrecord.h.  Polls come about every 121 s;
// the traffic follows a daily curve (quiet nights, busy afternoons, calmer weekends) on a 64 kbit/s
// channel; the counters are 32-bit and wrap, and device restarts set them back to zero. With --sum
// it writes the sum file instead: the last poll record of every day, each followed by one line end,
// as the terminal's day rollover appends them. Same options, same seed: the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/genlog_options.h"
#include "common/pollrecord.h"

namespace {

// splitmix64: small, fast and reproducible across platforms.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) / 9007199254740992.0; }
};

// Share of the channel in use at second-of-week t: a night floor, a working-day hump
// peaking in the early afternoon, and half the traffic at weekends.
double loadshare(std::int64_t t, Rng &rng) {
    double hour = double(t % 86400) / 3600.0;
    long weekday = long((t / 86400 + 4) % 7); // 1970-01-01 was a Thursday; 0 = Sunday
    double share = 0.04;
    if (hour > 6.0 && hour < 22.0)
        share += 0.66 * std::pow(std::sin(M_PI * (hour - 6.0) / 16.0), 1.5);
    if (weekday == 0 || weekday == 6) share *= 0.5;
    share *= 0.8 + 0.4 * rng.uniform();
    if (rng.uniform() < 0.01) share = 1.0; // a short burst filling the channel
    return share > 1.0 ? 1.0 : share;
}

class Writer {
  public:
    explicit Writer(std::FILE *f) : f_(f) {}
    ~Writer() { flush(); }
    void put(const char *s, std::size_t n) {
        if (len_ + n > sizeof buf_) flush();
        std::memcpy(buf_ + len_, s, n);
        len_ += n;
    }
    void put(const char *s) { put(s, std::strlen(s)); }
    void flush() {
        if (len_ && std::fwrite(buf_, 1, len_, f_) != len_) failed = true;
        len_ = 0;
    }
    bool failed = false;

  private:
    std::FILE *f_;
    char buf_[1 << 16];
    std::size_t len_ = 0;
};

struct Counters {
    std::uint32_t rxbytes, txbytes, rxpkts, txpkts, rxerr, crc, uptime;
};

// One poll record from the marker line to the prompt that ends the answer.  In a log the
// marker continues the prompt that ended the record before; a sum file record starts with
// that prompt itself.
void record(Writer &w, bool prompt, std::int64_t t, const Counters &c, const GenlogOptions &o) {
    auto num = [](const char *label, std::uint32_t v, const char *unit = "") {
        return counterline(label, v) + unit;
    };
    if (prompt) w.put(recprompt);
    const std::string port = "Port " + o.devname + " is up, line protocol is up";
    const std::string rxpkts = num("  Packets received   ", c.rxpkts);
    const std::string rxerr = num("  Input errors       ", c.rxerr);
    const std::string crc = num("  CRC errors         ", c.crc);
    const std::string txpkts = num("  Packets transmitted", c.txpkts);
    const std::string uptime = num("  Uptime             ", c.uptime, " s");
    const std::string text =
        recordtext(std::uint32_t(t), o.devname, counterline("  Bytes received     ", c.rxbytes),
                   counterline("  Bytes transmitted  ", c.txbytes),
                   {port, "  Hardware: sync serial, PPP, 64000 bit/s", rxpkts, rxerr, crc,
                    "  Frame errors       : 0", "  Overrun errors     : 0", txpkts,
                    "  Output errors      : 0", "  Collisions         : 0",
                    "  Carrier transitions: 2", "  Keepalive          : set (10 s)",
                    "  Output queue       : 0/40 (size/max), 0 drops", uptime});
    w.put(text.data(), text.size());
    w.put(recprompt);
}

} // namespace

int main(int argc, char **argv) {
    GenlogOptions o;
    switch (parsegenlog(argc, argv, o, stderr)) {
    case GenlogParse::help:
        return 0;
    case GenlogParse::bad:
        return genlogbadusage;
    case GenlogParse::run:
        break;
    }
    std::FILE *f = o.out.empty() ? stdout : std::fopen(o.out.c_str(), "wb");
    if (!f) {
        std::perror(o.out.c_str());
        return 1;
    }
    Rng rng{o.seed};
    Counters c{};
    c.rxbytes = o.wrap ? 4294967295u - 5000000u : 123456789u;
    c.txbytes = o.wrap ? 4294967295u - 2000000u : 45678901u;
    c.rxpkts = 234567;
    c.txpkts = 123456;
    c.uptime = 864000;

    const std::int64_t end = o.start + std::int64_t(o.days) * 86400;
    const long expected = o.records ? o.records : long(o.days * 86400 / (o.interval + 0.1));
    const long restartevery = o.restarts ? expected / (o.restarts + 1) : 0;

    Writer w(f);
    std::int64_t t = o.start + 12; // the first poll a little after the rollover window
    long n = 0;
    while (t < end && (!o.records || n < o.records)) {
        if (restartevery && n > 0 && n % restartevery == 0 && n / restartevery <= o.restarts) {
            c.rxbytes = c.txbytes = c.rxpkts = c.txpkts = c.rxerr = c.crc = c.uptime = 0;
        }
        std::int64_t nextt = t + o.interval + (rng.uniform() < 0.1 ? 1 : 0);
        bool lastofday = (nextt - o.start) / 86400 != (t - o.start) / 86400 || nextt >= end;
        if (!o.sum) {
            record(w, false, t, c, o);
        } else if (lastofday) {
            record(w, true, t, c, o);
            w.put(reclineend);
        }
        // Traffic until the next poll.
        int dt = int(nextt - t);
        double rx = loadshare(t, rng) * 8000.0 * dt;
        double tx = rx * (0.25 + 0.2 * rng.uniform());
        c.rxbytes += std::uint32_t(rx);
        c.txbytes += std::uint32_t(tx);
        c.rxpkts += std::uint32_t(rx / 420.0);
        c.txpkts += std::uint32_t(tx / 180.0);
        if (rng.uniform() < 0.002) ++c.rxerr, ++c.crc;
        c.uptime += std::uint32_t(dt);
        t = nextt;
        ++n;
    }
    w.flush();
    bool bad = w.failed;
    if (f != stdout)
        bad = std::fclose(f) != 0 || bad;
    else
        bad = std::fflush(f) != 0 || bad;
    if (bad) {
        std::fputs("genlog: write error\n", stderr);
        return 1;
    }
    return 0;
}
