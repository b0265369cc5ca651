/*
 * Turns devsim's command line into a DevSimOptions, or into a request for help or a one-line
 * error. devsimparse walks argv with getopt_long, sets the plain switches itself and hands flags
 * with a value to takevalue, which uses the small strict parsers at the top. A flag overwrites
 * what opt already holds, so the caller passes one with its defaults in place and a repeated flag
 * counts as last given. What depends on two flags together is settled after the walk, when their
 * order no longer matters.
 */
#include "tools/devsim_options.h"

#include <getopt.h>
#include <grp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Takes plain decimal digits and nothing else, and leaves v alone on failure. The first character
// is tested because strtoull would skip spaces and accept a sign, turning "-1" into
// 18446744073709551615.
bool tou64(const char *s, std::uint64_t &v) {
    if (s == nullptr || *s < '0' || *s > '9') return false;
    // Overflow shows up just as ERANGE in errno, and strtoull does not reset errno on success, so
    // a stale value would refuse a good number.
    errno = 0;
    char *end = nullptr;
    unsigned long long n = std::strtoull(s, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    v = n;
    return true;
}

// max must not be negative. The range is checked while the number is still unsigned 64-bit, so the
// cast to long cannot change it.
bool toint(const char *s, long max, long &v) {
    std::uint64_t n;
    if (!tou64(s, n) || n > std::uint64_t(max)) return false;
    v = long(n);
    return true;
}

// The character filter keeps out what strtod would otherwise take: signs, exponents, hex, "inf"
// and "nan". "1.2.3" passes the filter but strtod stops at the second dot, so the test of end
// refuses it. v may be overwritten even when the result is false.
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
    // A comma promises a second part: "0.5," leaves it empty and "1,2,3" leaves "2,3", and both
    // parsers in use refuse these. Without a comma b keeps its old value, and the caller decides
    // from hasb what it should be.
    hasb = comma != std::string::npos;
    if (!parse(s.substr(0, comma), a)) return false;
    return !hasb || parse(s.substr(comma + 1), b);
}

} // namespace

// The defaults quoted in this text are typed by hand. They repeat the initial values in
// DevSimOptions and the 0.6 factor in devsimparse, so change them together.
const char *devsimhelp() {
    return "usage: devsim [flags]\n"
           "Plays the console of a VARL-IP access device on a pseudo-terminal: prints the\n"
           "slave path on standard output, echoes what it receives (CR as CR LF), shows the\n"
           "prompt \"[Save] bcc> \", answers \"sh dev <port>\" with a statistics block\n"
           "(receive counter on the 3rd, transmit counter on the 9th line after the echo)\n"
           "and \"exit\" with a log-off message.  Ctrl-U clears the line typed so far (answered\n"
           "with CR LF and the prompt); key sequences (ESC, then bytes up to one in @..~) are\n"
           "taken whole and ignored.  Ends on SIGTERM, SIGINT or SIGHUP.\n"
           "\n"
           "  --link PATH          also put a symbolic link to the slave at PATH (an existing\n"
           "                       symbolic link there is replaced, any other file refused)\n"
           "  --group G            give the pseudo-terminal group G (a name or a number), so\n"
           "                       that a service user of that group may open it\n"
           "  --mode M             give it the permission bits M, in octal (as 0660)\n"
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
           "                       read it): the pty is closed and devsim ends ...\n"
           "  --return-after MS    ... or, with this flag, comes back MS milliseconds later\n"
           "                       on a new pty (announced on standard output, the --link\n"
           "                       pointed at it) with its counters going on\n"
           "  --slow-answer MS     spread the answer to each poll over MS milliseconds\n"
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

namespace {

// Long option codes for getopt_long: the flag's value is its index in this enum.
enum Flag {
    // The same value as the short option, so -h and --help take one path in devsimparse.
    opthelp = 'h',
    // Starting above the range of a char keeps these codes apart from 'h' and from the '?' and ':'
    // that getopt_long returns for errors.
    optlink = 256,
    opttranscript,
    optrx,
    opttx,
    optlevel,
    optstep,
    optrestartat,
    optwrapat,
    opthangupat,
    optflood,
    optfloodat,
    optfloodrate,
    optslowanswer,
    optreturnafter,
    optflat,
    optwide,
    optscreen,
    optoddshape,
    optquiet,
    optexitonhangup,
    optwithparent,
    optgroup,
    optmode,
};

// The null third field makes getopt_long return the code in the fourth; the all-zero entry ends
// the table. A new flag needs its enum code, a row here and a case: in takevalue if it has a
// value, in devsimparse's switch if not, since takevalue would then get a null v.
const struct option longflags[] = {
    {"help", no_argument, nullptr, opthelp},
    {"link", required_argument, nullptr, optlink},
    {"transcript", required_argument, nullptr, opttranscript},
    {"rx", required_argument, nullptr, optrx},
    {"tx", required_argument, nullptr, opttx},
    {"level", required_argument, nullptr, optlevel},
    {"step", required_argument, nullptr, optstep},
    {"restart-at", required_argument, nullptr, optrestartat},
    {"wrap-at", required_argument, nullptr, optwrapat},
    {"hangup-at", required_argument, nullptr, opthangupat},
    {"flood", required_argument, nullptr, optflood},
    {"flood-at", required_argument, nullptr, optfloodat},
    {"flood-rate", required_argument, nullptr, optfloodrate},
    {"slow-answer", required_argument, nullptr, optslowanswer},
    {"return-after", required_argument, nullptr, optreturnafter},
    {"flat", no_argument, nullptr, optflat},
    {"wide", no_argument, nullptr, optwide},
    {"screen", no_argument, nullptr, optscreen},
    {"odd-shape", no_argument, nullptr, optoddshape},
    {"quiet", no_argument, nullptr, optquiet},
    {"exit-on-hangup", no_argument, nullptr, optexitonhangup},
    {"with-parent", no_argument, nullptr, optwithparent},
    {"group", required_argument, nullptr, optgroup},
    {"mode", required_argument, nullptr, optmode},
    {nullptr, 0, nullptr, 0},
};

// Takes one flag's value into opt; false when the value is bad.
bool takevalue(int flag, const char *v, DevSimOptions &opt, bool &txlevelset) {
    // v is not null here, as the flags with a case below are required_argument in longflags, so *v
    // may be read directly.
    bool hasb = false;
    long n = 0;
    switch (flag) {
    case optlink:
        // "--link=" arrives as an empty string, which devsimrun would take for no link asked for.
        if (*v == '\0') return false;
        opt.link = v;
        return true;
    case opttranscript:
        if (*v == '\0') return false;
        opt.transcript = v;
        return true;
    case optrx:
        return tou64(v, opt.rxstart);
    case opttx:
        return tou64(v, opt.txstart);
    case optlevel:
        if (!pair(v, opt.rxlevel, opt.txlevel, hasb, tolevel)) return false;
        // Follows the latest --level: after "--level 0.5,0.2 --level 0.4" it is false again, and
        // TX becomes 0.4 x 0.6 = 0.24 instead of staying at 0.2.
        txlevelset = hasb;
        return true;
    case optstep:
        // Kept apart from the amounts, so that "--step 0" differs from no --step at all.
        opt.fixedstep = true;
        if (!pair(v, opt.rxstep, opt.txstep, hasb,
                  [](const std::string &s, std::uint64_t &x) { return tou64(s.c_str(), x); }))
            return false;
        // A single value counts for both directions, without the 0.6 factor that --level uses.
        if (!hasb) opt.txstep = opt.rxstep;
        return true;
    case optrestartat:
    case optwrapat:
    case opthangupat:
    case optfloodat: {
        // 0 is the "never" setting of the first three and is refused when asked for; for
        // --flood-at it means after the first line. The upper limit fits the int fields.
        if (!toint(v, 1000000000L, n) || (n == 0 && flag != optfloodat)) return false;
        int &target = flag == optrestartat  ? opt.restartat
                      : flag == optwrapat   ? opt.wrapat
                      : flag == opthangupat ? opt.hangupat
                                            : opt.floodat;
        target = int(n);
        return true;
    }
    case optflood:
        return toint(v, 1000000000L, opt.floodbytes);
    case optfloodrate:
        // Within this limit devsimrun's product of rate and elapsed milliseconds stays far inside
        // 64 bits: a whole day gives 100000000 x 86400000 = 8.64e15.
        return toint(v, 100000000L, opt.floodrate);
    case optslowanswer:
        return toint(v, 600000L, opt.slowanswerms);
    case optreturnafter:
        // 0 is refused because devsimrun reads it as ending at the hang-up. The limit of ten
        // minutes also fits the int that poll() takes.
        return toint(v, 600000L, opt.returnafterms) && opt.returnafterms > 0;
    case optgroup: {
        // Names go first, so a group whose name is all digits wins over the group with that
        // number. An empty value skips the lookup and is then refused by toint.
        if (struct group *g = *v ? getgrnam(v) : nullptr) {
            opt.ptygroup = long(g->gr_gid);
            return true;
        }
        // The limit is one below 4294967295, which as a gid_t is -1 and tells fchown to leave the
        // group as it is.
        return toint(v, 4294967294L, opt.ptygroup);
    }
    case optmode: {
        std::string m = v;
        // At most four octal digits are let through, so the strtol below cannot fail or overflow:
        // "0660" gives 432, and the largest value is 07777.
        if (m.empty() || m.size() > 4 || m.find_first_not_of("01234567") != std::string::npos)
            return false;
        opt.ptymode = std::strtol(v, nullptr, 8);
        return true;
    }
    }
    return false;
}

} // namespace

// On help or error opt may be partly filled. The walk stops at the first of either, so a bad flag
// before --help is reported and one after it is not looked at.
DevSimParse devsimparse(int argc, char **argv, DevSimOptions &opt, std::string &err) {
    bool txlevelset = false;
    optind = 0; // a fresh scan of this argv (GNU getopt starts over at 0)
    opterr = 0; // the reasons are ours
    for (;;) {
        int index = -1;
        // The leading ':' makes a missing value come back as ':' rather than '?', which allows the
        // two separate messages below.
        int flag = getopt_long(argc, argv, ":h", longflags, &index);
        if (flag == -1) break;
        // The argument that held the flag (getopt_long has gone past it and its value).
        std::string name = optind - 1 < argc ? argv[optind - 1] : "";
        if (flag == 'h') return DevSimParse::help;
        if (flag == '?') {
            err = "unknown flag " + name;
            return DevSimParse::error;
        }
        if (flag == ':') {
            err = "missing value for " + name.substr(0, name.find('='));
            return DevSimParse::error;
        }
        // Each continue goes on with the for loop, past takevalue, which has no case for these
        // flags.
        switch (flag) {
        case optflat:
            opt.flat = true;
            continue;
        case optwide:
            opt.wide = true;
            continue;
        case optscreen:
            opt.screen = true;
            continue;
        case optoddshape:
            opt.oddshape = true;
            continue;
        case optquiet:
            opt.quiet = true;
            continue;
        case optexitonhangup:
            opt.exitonhangup = true;
            continue;
        case optwithparent:
            opt.withparent = true;
            continue;
        }
        if (!takevalue(flag, optarg, opt, txlevelset)) {
            // index is set here, since the one short option has already returned. The table's name
            // gives the flag in full even if it was typed abbreviated, as --tr for --transcript.
            err = "bad value for --" + std::string(longflags[index].name) + ": " + optarg;
            return DevSimParse::error;
        }
    }
    // GNU getopt_long normally moves arguments that are not flags to the end, so the flags behind
    // a stray word have been handled by now.
    if (optind < argc) {
        err = std::string("unexpected argument ") + argv[optind];
        return DevSimParse::error;
    }
    if (opt.returnafterms > 0 && opt.hangupat == 0) {
        err = "--return-after needs --hangup-at";
        return DevSimParse::error;
    }
    // Done last so that it uses the final rxlevel. With no --level it gives 0.3 x 0.6 = 0.18, the
    // initial txlevel.
    if (!txlevelset) opt.txlevel = opt.rxlevel * 0.6;
    return DevSimParse::run;
}
