// dravik's command line.  Without options dravik runs as an interactive terminal with
// "dravik.cfg" of the working directory.  parseoptions reads the command line with
// getopt_long (it resets getopt's state first, so it may be called again) and says what
// it asked for; a bad command line gives false and one line in error.  A settings file
// named by --config must be readable (configproblem says why not); without --config a
// missing "dravik.cfg" gives the defaults.  The exit codes of the program: 0 after --help
// and --version, optionexit (2) after a bad command line or a --config file that cannot
// be read.
#pragma once
#include <string>
#include <vector>

inline constexpr int optionexit = 2;

struct Options {
    bool stat = false;                 // --stat: statistics mode from the start
    bool quiet = false;                // --quiet: quiet mode from the start
    bool brief = false;                // --brief: a journal's console (journal.h)
    bool help = false;                 // --help
    bool version = false;              // --version
    std::string config = "dravik.cfg"; // --config FILE
    bool configgiven = false;          // the file was named by --config
    std::string device;                // --device PATH: the serial device for this run
    std::string log;                   // --log FILE: the session log
    bool timestamps = false;           // --timestamps: the time before each line
    std::string error;                 // why the command line is bad
};

bool parseoptions(int argc, char *const argv[], Options &o);

// Why the settings file cannot be read (the system's error text, or "not a regular
// file"), or "" when it can.  It opens nothing but a regular file, so naming a serial
// device or a fifo neither touches the line nor blocks.
std::string configproblem(const std::string &file);
// The long options that parseoptions knows, without their "--".
std::vector<std::string> optionnames();

// The text that --help prints.
const char *usagetext();
// The line that --version prints.
const char *versiontext();
