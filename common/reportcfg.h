// The report's settings file ("plovix.cfg"): its keys, the default of each, and the
// reading of a whole file of them into ReportSettings, from a path the caller names.
// Callers: the report, which reads "plovix.cfg" in its working directory (report/settings.h),
// and the JSON interface, which reads the one in each device's folder (api/apidevice.h).
// Promises: the keys are read in one order through the shared settings reader
// (common/config.h); a file or key that is missing gives the default; nothing is written
// past a buffer; the working directory is never changed.
#pragma once
#include <cstdint>

inline constexpr const char *reportcfgname = "plovix.cfg";

struct ReportSettings {
    char logpath[80];       // put in front of log and sum file names, unchanged
    char logname[80];       // statistics log, default "varlout.dat"
    char sumname[80];       // sum file, default "sumout.dat"
    char outpath[80];       // chart image file, default "plovixout.gif"
    char outvirtpath[80];   // chart image address, default "/images/plovixout.gif"
    std::int32_t qtime;     // poll interval in seconds, default 120
    std::int32_t bandwidth; // channel bandwidth in bit/s, default 64000
    bool inlineimage;       // imagemode=inline: the page holds its chart; default file
};

// Value of key ptparname (with its "=") in the settings file cfgfile, or "" when the file
// or the key is missing.  A static 80-byte buffer that the next call overwrites.
const char *reportconfig(const char *cfgfile, const char *ptparname);

// Reads every key of cfgfile in the order logpath, logname, sumname, outpath, outvirtpath,
// qtime, bandwidth, imagemode; an empty text (or a number that reads as 0) takes the
// default.  imagemode is "inline" or "file"; any other value is file mode, the default.
void readreportsettings(const char *cfgfile, ReportSettings &s);
