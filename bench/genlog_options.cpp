/*
 * Turns an argument list into generator settings, or into a verdict that tells the caller to stop.
 * getopt_long delivers the options one by one, numbers pass a shared range check before they are
 * stored, and arguments left over are refused. Settings are stored as they are met, so a repeated
 * option takes its last value, and after a failure the structure holds what came before it.
 */
#include "bench/genlog_options.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>

#include <getopt.h>

namespace {

// A whole decimal number within lo..hi, or false.
bool number(const char *text, long long lo, long long hi, long long &value) {
    // For an empty text strtoll returns 0 with end on the terminator, which would pass the checks
    // below as a valid 0.
    if (text == nullptr || *text == '\0') return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // errno reports a value too large for long long, and end short of the terminator reports
    // trailing characters, as in 12x. value is untouched on failure.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

// Starting at 256 keeps these codes apart from the characters getopt_long also returns, such as h,
// o, : and ?.
enum : int {
    optdays = 256,
    optrecords,
    optstart,
    optinterval,
    optseed,
    optwrap,
    optrestarts,
    optsum,
    optdevname
};

// With a null flag getopt_long returns the entry's last field, so --help shares the case of -h;
// the zero entry ends the table.
const option longopts[] = {
    {"days", required_argument, nullptr, optdays},
    {"records", required_argument, nullptr, optrecords},
    {"start", required_argument, nullptr, optstart},
    {"interval", required_argument, nullptr, optinterval},
    {"seed", required_argument, nullptr, optseed},
    {"wrap", no_argument, nullptr, optwrap},
    {"restarts", required_argument, nullptr, optrestarts},
    {"sum", no_argument, nullptr, optsum},
    {"devname", required_argument, nullptr, optdevname},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

} // namespace

// The defaults named in this text repeat the initialisers in GenlogOptions and must change with
// them.
void genlogusage(std::FILE *to) {
    std::fputs("usage: genlog [options]\n"
               "  --days N        days of polls (default 1)\n"
               "  --records N     stop after N poll records (overrides --days)\n"
               "  --start T       time value of the first day's midnight (default 1767225600)\n"
               "  --interval S    seconds between polls (default 121; now and then one more)\n"
               "  --seed N        random seed (default 1)\n"
               "  --wrap          start the 32-bit counters close to their top\n"
               "  --restarts N    device restarts, spread evenly (counters back to 0)\n"
               "  --sum           write the sum file: the last record of each day\n"
               "  --devname NAME  port named in the poll command (default wan/WAN01)\n"
               "  -o FILE         output file (default standard output)\n",
               to);
}

GenlogParse parsegenlog(int argc, char **argv, GenlogOptions &o, std::FILE *err) {
    optind = 0; // a full reset of getopt's state, so every call parses from the start
    opterr = 0; // the message below names the option; getopt's own would come first
    auto bad = [&](const char *what) {
        std::fprintf(err, "genlog: %s\n", what);
        genlogusage(err);
        return GenlogParse::bad;
    };
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?', so it gets its
        // own message.
        int c = getopt_long(argc, argv, ":ho:", longopts, nullptr);
        if (c == -1) break;
        long long v = 0;
        const char *arg = optarg;
        switch (c) {
        case 'h':
            genlogusage(stdout);
            return GenlogParse::help;
        case 'o':
            o.out = arg;
            break;
        case optwrap:
            o.wrap = true;
            break;
        case optsum:
            o.sum = true;
            break;
        case optdevname:
            o.devname = arg;
            break;
        case optdays:
            // The upper limit keeps days * 86400 within a long when the generator works out its
            // end time.
            if (!number(arg, 1, LONG_MAX / 86400, v))
                return bad("--days must be a number of at least 1");
            o.days = long(v);
            break;
        case optrecords:
            if (!number(arg, 0, LONG_MAX, v))
                return bad("--records must be a number of at least 0");
            o.records = long(v);
            break;
        case optstart:
            // The generator narrows the time to 32 bits for each marker, hence this range.
            if (!number(arg, 0, UINT32_MAX, v))
                return bad("--start must be a time value (0 to 4294967295)");
            o.start = v;
            break;
        case optinterval:
            if (!number(arg, 1, 86400, v)) return bad("--interval must be 1 to 86400 seconds");
            o.interval = int(v);
            break;
        case optseed:
            if (!number(arg, 0, LLONG_MAX, v)) return bad("--seed must be a number");
            o.seed = std::uint64_t(v);
            break;
        case optrestarts:
            if (!number(arg, 0, LONG_MAX, v))
                return bad("--restarts must be a number of at least 0");
            o.restarts = long(v);
            break;
        case ':':
            std::fprintf(err, "genlog: %s needs a value\n", argv[optind - 1]);
            genlogusage(err);
            return GenlogParse::bad;
        default:
            std::fprintf(err, "genlog: bad argument '%s'\n", argv[optind - 1]);
            genlogusage(err);
            return GenlogParse::bad;
        }
    }
    // By default getopt_long moves operands behind the options, so optind then stands on the first
    // of them.
    if (optind < argc) {
        std::fprintf(err, "genlog: bad argument '%s'\n", argv[optind]);
        genlogusage(err);
        return GenlogParse::bad;
    }
    return GenlogParse::run;
}
