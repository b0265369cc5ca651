/*
 * Reads the command line into an Options, tests whether a settings file can be opened, and
 * supplies the help and version texts. One table of long options serves both the parser and the
 * list of names. The parser works from left to right and stops at the first fault, so the fields
 * set before it stay set beside the error text. It relies on getopt's global state, so two parses
 * must not run at once.
 */
#include "terminal/options.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef DRAVIK_VERSION
// Must be a string literal, since versiontext joins it to its neighbours at compile time.
#define DRAVIK_VERSION "0"
#endif

namespace {

// With a null flag, getopt_long returns the last member, on which parseoptions switches. The
// letters are codes only: -q is refused, as the short option string names none. A new option needs
// an entry here, a case there and a line in usagetext.
const option longopts[] = {
    {"stat", no_argument, nullptr, 's'},         {"quiet", no_argument, nullptr, 'q'},
    {"brief", no_argument, nullptr, 'b'},        {"config", required_argument, nullptr, 'c'},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
    {"device", required_argument, nullptr, 'd'}, {"log", required_argument, nullptr, 'l'},
    {"timestamps", no_argument, nullptr, 't'},   {nullptr, 0, nullptr, 0},
};

} // namespace

std::vector<std::string> optionnames() {
    std::vector<std::string> names;
    for (const option *p = longopts; p->name; ++p)
        names.push_back(p->name);
    return names;
}

bool parseoptions(int argc, char *const argv[], Options &o) {
    o = Options{};
    optind = 0; // a full new start of getopt's scan
    opterr = 0; // the messages are made here
    for (;;) {
        // getopt moves optind past the argument it reads, so the index is saved first for the
        // error texts; before the first call optind is 0 and the argument is argv[1].
        int prev = optind ? optind : 1;
        // The plus stops the scan at the first word that is no option; the colon makes a missing
        // value return ':' instead of '?'.
        int c = getopt_long(argc, argv, "+:", longopts, nullptr);
        if (c == -1) break;
        switch (c) {
        case 's':
            o.stat = true;
            break;
        case 'q':
            o.quiet = true;
            break;
        case 'b':
            o.brief = true;
            break;
        case 'c':
            // "--config=" passes getopt_long with an empty value, so emptiness is tested here.
            if (optarg[0] == '\0') {
                o.error = "option --config needs a file name";
                return false;
            }
            o.config = optarg;
            o.configgiven = true;
            break;
        case 'd':
        case 'l':
            if (optarg[0] == '\0') {
                o.error = std::string("option --") +
                          (c == 'd' ? "device needs a device path" : "log needs a file name");
                return false;
            }
            (c == 'd' ? o.device : o.log) = optarg;
            break;
        case 't':
            o.timestamps = true;
            break;
        case 'h':
            o.help = true;
            break;
        case 'V':
            o.version = true;
            break;
        case ':':
            o.error = std::string("option ") + argv[prev] +
                      (optopt == 'd' ? " needs a device path" : " needs a file name");
            return false;
        default: {
            std::string arg = prev < argc ? argv[prev] : "?";
            // A known option given a value that it does not take sets optopt to its code.
            if (optopt != 0 && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
                // --quiet=1 is reported as --quiet, while an unknown --foo=1 is quoted whole
                // below.
                o.error = "option " + arg.substr(0, arg.find('=')) + " takes no value";
            } else {
                o.error = "unknown option " + arg;
            }
            return false;
        }
        }
    }
    // For "--quiet x --brief" the scan ends with optind 2, so x is reported and --brief is not
    // read.
    if (optind < argc) {
        o.error = std::string("unexpected argument ") + argv[optind];
        return false;
    }
    return true;
}

std::string configproblem(const std::string &file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return std::strerror(errno);
    // A directory can be opened read-only, so the open below would not refuse it.
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // Opening tests the permission. The path may name something else since stat, so the flags keep
    // a fifo from blocking and a terminal from becoming the controlling one.
    int fd = open(file.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "";
}

const char *usagetext() {
    return "Usage: dravik [--stat] [--quiet] [--brief] [--config FILE] [--device PATH]\n"
           "              [--log FILE] [--timestamps]\n"
           "The Morvesa VARL-IP console terminal and poller.\n"
           "  --stat         start statistics mode at once (Enter to the device, then\n"
           "                 \"stat on\"); no keys are needed, standard input may be /dev/null;\n"
           "                 a device that is absent or hangs up is waited for\n"
           "  --quiet        start in quiet mode\n"
           "  --brief        for a journal: one line in place of the start page; the\n"
           "                 device's state and error lines on standard error, each\n"
           "                 naming the device, the same line at most once a minute\n"
           "  --config FILE  the settings file (default: dravik.cfg in the working directory)\n"
           "  --device PATH  the serial device for this run, in place of the settings' port\n"
           "  --log FILE     append what the console shows to FILE (the session log; also\n"
           "                 what quiet mode hides); Ctrl-T l stops and starts it\n"
           "  --timestamps   the local time before each line on the console and in the\n"
           "                 session log (never in the statistics log); Ctrl-T t switches\n"
           "  --help         this text\n"
           "  --version      the program's version\n"
           "Keys: Esc ends the session; $ starts a command ($help lists them); Ctrl-T (the\n"
           "command key, \"cmdkey=\" in the settings) and ? lists the command keys: b BREAK,\n"
           "c Ctrl-C, e ESC, l session log, t timestamps, s status, q end, Ctrl-T itself.\n"
           "Exit codes: 0 normal end, 2 bad command line or a --config file that cannot\n"
           "be read, 99 port setting error, 255 ended by SIGINT, SIGHUP or SIGTERM.\n";
}

const char *versiontext() {
    return "dravik " DRAVIK_VERSION "\n";
}
