#include "tools/devsim_device.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/pollrecord.h"

namespace {

constexpr double linebytes = 64000.0 / 8.0; // 64000 bit/s in bytes per second
constexpr std::uint64_t max32 = 4294967295u;

std::string trim(const std::string &s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

DevSimDevice::DevSimDevice(const DevSimOptions &opt, std::function<std::time_t()> clock)
    : opt_(opt), clock_(clock ? std::move(clock) : [] { return std::time(nullptr); }),
      rx_(opt.rxstart), tx_(opt.txstart) {
    last_ = clock_();
}

double DevSimDevice::daycurve(double hour) {
    // Quiet at night, rising in the morning, busiest at 14:00, falling in the evening.
    double day = std::sin(M_PI * (hour - 6.0) / 16.0);
    return 0.15 + 0.85 * (day > 0 ? day : 0.0);
}

void DevSimDevice::grow() {
    if (opt_.fixedstep) {
        rx_ += opt_.rxstep;
        tx_ += opt_.txstep;
        return;
    }
    std::time_t now = clock_();
    double secs = now > last_ ? double(now - last_) : 0.0;
    // The curve at the middle of the interval, so that long intervals average fairly.
    std::time_t mid = last_ + (now - last_) / 2;
    struct tm lt {};
    localtime_r(&mid, &lt);
    double factor = opt_.flat ? 1.0 : daycurve(lt.tm_hour + lt.tm_min / 60.0);
    // A little variation from poll to poll (a fixed sequence, so runs repeat).
    seed_ = seed_ * 1103515245u + 12345u;
    double jitter = 0.9 + 0.2 * double((seed_ >> 16) & 0x7FFF) / 32767.0;
    rxfrac_ += secs * linebytes * opt_.rxlevel * factor * jitter;
    txfrac_ += secs * linebytes * opt_.txlevel * factor * jitter;
    auto rxadd = static_cast<std::uint64_t>(rxfrac_);
    auto txadd = static_cast<std::uint64_t>(txfrac_);
    rxfrac_ -= double(rxadd);
    txfrac_ -= double(txadd);
    rx_ += rxadd;
    tx_ += txadd;
    last_ = now;
}

std::string DevSimDevice::shown(std::uint64_t v) const {
    return std::to_string(opt_.wide ? v : (v & max32));
}

std::string DevSimDevice::statistics(const std::string &port) {
    ++polls_;
    if (opt_.restartat == polls_) {
        rx_ = tx_ = 0;
        rxfrac_ = txfrac_ = 0;
        last_ = clock_();
    } else if (opt_.wrapat == polls_) {
        rx_ = tx_ = max32;
        last_ = clock_();
    } else {
        grow();
    }
    const char *sep = opt_.oddshape ? " " : ":";
    auto row = [&](const char *label, const std::string &value) {
        char text[96];
        std::snprintf(text, sizeof text, "  %s%s", label, sep);
        std::string s = text;
        s.resize(24, ' ');
        std::snprintf(text, sizeof text, "%14s", value.c_str());
        return s + text;
    };
    // The lines of the answer without the two counter lines, which then go where the
    // poll record has them (counted from the marker line, which with the echo of the
    // poll command comes before the answer).
    std::vector<std::string> lines = {
        "Device " + port + " statistics",
        "  Line state: up, 64000 bit/s, HDLC",
        row("Packets received", shown(rx_ / 187)),
        row("Receive errors", "0"),
        row("CRC errors", "0"),
        row("Overruns", "0"),
        row("Packets sent", shown(tx_ / 163)),
        row("Transmit errors", "0"),
        row("Carrier losses", "0"),
    };
    constexpr int before = 2; // the marker line and the echo
    lines.insert(lines.begin() + (recrxline - before), row("Bytes received", shown(rx_)));
    lines.insert(lines.begin() + (rectxline - before), row("Bytes transmitted", shown(tx_)));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (opt_.screen && i == 0) out += "\x1b[2J\x1b[H";
        if (opt_.screen && i == std::size_t(recrxline - before)) out += "\x1b[3;1H";
        // An attribute reset, then erase to line end, two lines behind the counter.
        if (opt_.screen && i == std::size_t(recrxline - before + 3)) out += "\x1b[0m\x1b[K";
        out += lines[i] + reclineend;
    }
    out += reclineend;
    if (opt_.floodbytes > 0 && opt_.floodat == polls_) floodleft_ += opt_.floodbytes;
    if (opt_.hangupat == polls_) hangupdue_ = true;
    return out;
}

std::string DevSimDevice::line(const std::string &raw) {
    std::string cmd = trim(raw);
    std::string out;
    const std::string poll = trim(recpollcmd); // "sh dev", the port after a blank
    if (cmd.rfind(poll, 0) == 0 && (cmd.size() == poll.size() || cmd[poll.size()] == ' ')) {
        std::string port = trim(cmd.substr(poll.size()));
        if (port.empty()) port = "wan/WAN01";
        out = statistics(port);
    } else if (cmd == reclogoff) {
        out = std::string(reclineend) + "Session closed. Goodbye." + reclineend + reclineend;
    } else if (!cmd.empty()) {
        out = "% Unknown command: " + cmd + reclineend;
    }
    if (firstline_) {
        firstline_ = false;
        if (opt_.floodbytes > 0 && opt_.floodat == 0) floodleft_ += opt_.floodbytes;
    }
    return out + recprompt;
}

std::string DevSimDevice::feed(const std::string &in) {
    std::string out;
    for (char c : in) {
        unsigned char u = static_cast<unsigned char>(c) & 0x7F;
        if (keyseq_.active()) {
            // A key sequence (the console's command history): taken whole, ignored.
            keyseq_.take(u);
            continue;
        }
        if (u == keyesc) {
            keyseq_.start();
            lastcr_ = false;
            continue;
        }
        if (u == linekilldefault) {
            buf_.clear();
            lastcr_ = false;
            out += std::string(reclineend) + recprompt;
            continue;
        }
        if (u == '\n' && lastcr_) {
            lastcr_ = false;
            continue;
        }
        lastcr_ = u == '\r';
        if (u == '\r' || u == '\n') {
            out += reclineend;
            out += line(buf_);
            buf_.clear();
        } else if (u == 8 || u == 127) {
            if (!buf_.empty()) {
                buf_.pop_back();
                out += "\b \b";
            }
        } else if (u >= 32) {
            if (buf_.size() < 256) buf_.push_back(char(u));
            out.push_back(char(u));
        }
        // Other control characters (Tab, ...) are neither stored nor echoed.
    }
    return opt_.quiet ? std::string() : out;
}

std::string DevSimDevice::floodtake(long n) {
    std::string out;
    while (n > 0 && floodleft_ > 0) {
        // Lines of 64 bytes: "flood 00000001 " and filler, CR LF.
        char text[80];
        long lineno = floodsent_ / 64;
        long off = floodsent_ % 64;
        std::snprintf(text, sizeof text, "flood %08ld abcdefghijklmnopqrstuvwxyz0123456789",
                      lineno + 1);
        std::string full(text);
        full.resize(62, '-');
        full += "\r\n";
        long take = 64 - off;
        if (take > n) take = n;
        if (take > floodleft_) take = floodleft_;
        out.append(full, std::size_t(off), std::size_t(take));
        n -= take;
        floodleft_ -= take;
        floodsent_ += take;
    }
    return out;
}
