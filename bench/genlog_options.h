// genlog's command line: the options of the benchmark log generator and their parsing
// with getopt_long.  genlog's main calls parsegenlog once; the tests call it again and
// again in one process (it resets getopt's state before each parse).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct GenlogOptions {
    long days = 1;
    long records = 0;                // when > 0, stop after this many records
    std::int64_t start = 1767225600; // 2026-01-01 00:00:00 on the terminal's clock
    int interval = 121;
    std::uint64_t seed = 1;
    bool wrap = false; // start the counters just below 2^32 so they wrap early
    long restarts = 0;
    bool sum = false;
    std::string devname = "wan/WAN01";
    std::string out; // empty: standard output
};

enum class GenlogParse {
    run,  // options taken, write the log
    help, // the usage text was asked for (and written to standard output)
    bad,  // a bad option or value: err got a line saying which, and the usage text
};

// Exit code of genlog for a bad command line.
inline constexpr int genlogbadusage = 2;

// Parses argv into o.  Numbers must be whole decimal numbers in their range; --days and
// --interval at least 1, --records and --restarts at least 0.
GenlogParse parsegenlog(int argc, char **argv, GenlogOptions &o, std::FILE *err);

void genlogusage(std::FILE *to);
