// The report's settings: "plovix.cfg" in the working directory, read through getconfig
// (the shared settings reader with "" for a missing file or key), each key with its
// default, and the channel capacity per poll interval ulmaxvalue derived from them.
// Called once per request by the request steps (plovshow), and by the JSON interface for
// each device it reads (api/apidevice.h, from inside the device's folder).
#pragma once
#include <cstdint>

inline constexpr const char *cfgname = "plovix.cfg";

// Value of key ptparname (with its "=") in "plovix.cfg", or "" when the file or the key
// is missing.  A static 80-byte buffer that the next call overwrites.
const char *getconfig(const char *ptparname);

struct Settings {
    char logpath[80];       // put in front of log and sum file names, unchanged
    char logname[80];       // statistics log, default "varlout.dat"
    char sumname[80];       // sum file, default "sumout.dat"
    char outpath[80];       // chart image file, default "plovixout.gif"
    char outvirtpath[80];   // chart image address, default "/images/plovixout.gif"
    std::int32_t qtime;     // poll interval in seconds, default 120
    std::int32_t bandwidth; // channel bandwidth in bit/s, default 64000
    bool inlineimage;       // imagemode=inline: the page holds its chart; default file
};

// Reads every key in the order logpath, logname, sumname, outpath, outvirtpath, qtime,
// bandwidth, imagemode; an empty text (or a number that reads as 0) takes the default.
// imagemode is "inline" or "file"; any other value is file mode, the default.
void getsettings(Settings &s);

// Bytes the channel carries in one poll interval: qtime * (bandwidth / 8), the division
// first, the product taken modulo 2^32 (960000 with the defaults).
std::uint32_t getmaxvalue(std::int32_t qtime, std::int32_t bandwidth);
