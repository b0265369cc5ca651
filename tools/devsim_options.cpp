#include "tools/devsim_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool tou64(const char *s, std::uint64_t &v) {
    if (s == nullptr || *s < '0' || *s > '9') return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long n = std::strtoull(s, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    v = n;
    return true;
}

bool toint(const char *s, long max, long &v) {
    std::uint64_t n;
    if (!tou64(s, n) || n > std::uint64_t(max)) return false;
    v = long(n);
    return true;
}

bool tolevel(const std::string &s, double &v) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
    char *end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0' && v >= 0.0 && v <= 1.0;
}

// "A" or "A,B" with a parser for each part; the second is optional.
template <class T, class F> bool pair(const char *arg, T &a, T &b, bool &hasb, F parse) {
    std::string s = arg ? arg : "";
    std::size_t comma = s.find(',');
    hasb = comma != std::string::npos;
    if (!parse(s.substr(0, comma), a)) return false;
    return !hasb || parse(s.substr(comma + 1), b);
}

} // namespace

const char *devsimhelp() {
    return "usage: devsim [flags]\n"
           "Plays the console of a VARL-IP access device on a pseudo-terminal: prints the\n"
           "slave path on standard output, echoes what it receives (CR as CR LF), shows the\n"
           "prompt \"[Save] bcc> \", answers \"sh dev <port>\" with a statistics block\n"
           "(receive counter on the 3rd, transmit counter on the 9th line after the echo)\n"
           "and \"exit\" with a log-off message.  Ends on SIGTERM, SIGINT or SIGHUP.\n"
           "\n"
           "  --link PATH          also put a symbolic link to the slave at PATH (an existing\n"
           "                       symbolic link there is replaced, any other file refused)\n"
           "  --rx N, --tx N       counter start values (default 1000000 and 500000)\n"
           "  --level RX[,TX]      traffic level as a fraction 0..1 of 64000 bit/s (default\n"
           "                       0.3; TX defaults to 0.6 x RX); counters grow by the time\n"
           "                       that passed between polls, with the clock of time()\n"
           "  --flat               no variation over the day (default: quiet at night,\n"
           "                       busiest at 14:00 local time)\n"
           "  --step RX[,TX]       grow the counters by fixed amounts per poll instead\n"
           "  --restart-at N       at poll N the counters start again from 0 (device restart)\n"
           "  --wrap-at N          at poll N both counters stand at 4294967295, so that the\n"
           "                       next poll shows them wrapped past 32 bits\n"
           "  --wide               show counters beyond 4294967295 instead of wrapping them\n"
           "  --screen             screen-control sequences in each answer: ESC[2J ESC[H at\n"
           "                       its start, ESC[3;1H before the 3rd line, ESC[0m ESC[K\n"
           "                       before the 6th line\n"
           "  --odd-shape          counter lines without ':' (an answer of another shape)\n"
           "  --flood BYTES        send BYTES of filler lines (64 bytes each) ...\n"
           "  --flood-at N         ... after the answer to poll N (default 0: after the\n"
           "                       first line the terminal sends)\n"
           "  --flood-rate R       ... at R bytes per second (default 0: as fast as the\n"
           "                       terminal takes them)\n"
           "  --hangup-at N        hang up after the answer to poll N (once the terminal has\n"
           "                       read it): the pty is closed and devsim ends\n"
           "  --transcript FILE    write every byte received to FILE (truncated at start)\n"
           "  --quiet              quiet device: receives (and records) but never answers\n"
           "  --exit-on-hangup     end when the terminal closes the line (default: keep\n"
           "                       serving, the terminal may close and open it again)\n"
           "  --with-parent        end (cleanly, as on SIGTERM) when the process that started\n"
           "                       devsim ends, so that a test or script that dies leaves\n"
           "                       no simulator behind\n"
           "  --help               this text\n"
           "A poll is one \"sh dev\" command; polls are counted from 1.  Under libfaketime\n"
           "(start it with LD_PRELOAD rather than the faketime wrapper, which does not pass\n"
           "SIGTERM on) counter growth, the flood rate and devsim's waits follow the faked\n"
           "clock.\n";
}

DevSimParse devsimparse(int argc, char **argv, DevSimOptions &opt, std::string &err) {
    bool txlevelset = false;
    for (int i = 1; i < argc; ++i) {
        std::string f = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool used = true; // the flag takes the next argument
        bool ok = true, hasb = false;
        long n = 0;
        if (f == "--help" || f == "-h") return DevSimParse::help;
        if (f == "--flat") {
            opt.flat = true;
            used = false;
        } else if (f == "--wide") {
            opt.wide = true;
            used = false;
        } else if (f == "--screen") {
            opt.screen = true;
            used = false;
        } else if (f == "--odd-shape") {
            opt.oddshape = true;
            used = false;
        } else if (f == "--quiet") {
            opt.quiet = true;
            used = false;
        } else if (f == "--exit-on-hangup") {
            opt.exitonhangup = true;
            used = false;
        } else if (f == "--with-parent") {
            opt.withparent = true;
            used = false;
        } else if (f == "--link") {
            ok = v != nullptr && *v != '\0';
            if (ok) opt.link = v;
        } else if (f == "--transcript") {
            ok = v != nullptr && *v != '\0';
            if (ok) opt.transcript = v;
        } else if (f == "--rx") {
            ok = tou64(v, opt.rxstart);
        } else if (f == "--tx") {
            ok = tou64(v, opt.txstart);
        } else if (f == "--level") {
            ok = pair(v, opt.rxlevel, opt.txlevel, hasb, tolevel);
            txlevelset = hasb;
        } else if (f == "--step") {
            opt.fixedstep = true;
            ok = pair(v, opt.rxstep, opt.txstep, hasb,
                      [](const std::string &s, std::uint64_t &x) { return tou64(s.c_str(), x); });
            if (ok && !hasb) opt.txstep = opt.rxstep;
        } else if (f == "--restart-at" || f == "--wrap-at" || f == "--hangup-at" ||
                   f == "--flood-at") {
            ok = toint(v, 1000000000L, n) && (n > 0 || f == "--flood-at");
            int &target = f == "--restart-at"  ? opt.restartat
                          : f == "--wrap-at"   ? opt.wrapat
                          : f == "--hangup-at" ? opt.hangupat
                                               : opt.floodat;
            if (ok) target = int(n);
        } else if (f == "--flood") {
            ok = toint(v, 1000000000L, opt.floodbytes);
        } else if (f == "--flood-rate") {
            ok = toint(v, 100000000L, opt.floodrate);
        } else {
            err = "unknown flag " + f;
            return DevSimParse::error;
        }
        if (!ok) {
            err = v ? "bad value for " + f + ": " + v : "missing value for " + f;
            return DevSimParse::error;
        }
        if (used) ++i;
    }
    if (!txlevelset) opt.txlevel = opt.rxlevel * 0.6;
    return DevSimParse::run;
}
