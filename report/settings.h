// The report's settings: "plovix.cfg" in the working directory, read by the shared reader
// of that file (common/reportcfg.h: each key with its default), and the channel capacity
// per poll interval ulmaxvalue derived from them.  Called once per request by the request
// steps (plovshow).
#pragma once
#include <cstdint>

#include "common/reportcfg.h"

inline constexpr const char *cfgname = reportcfgname;

using Settings = ReportSettings;

// Value of key ptparname (with its "=") in "plovix.cfg", or "" when the file or the key
// is missing.  A static 80-byte buffer that the next call overwrites.
const char *getconfig(const char *ptparname);

// readreportsettings of "plovix.cfg" in the working directory.
void getsettings(Settings &s);

// Bytes the channel carries in one poll interval: qtime * (bandwidth / 8), the division
// first, the product taken modulo 2^32 (960000 with the defaults).
std::uint32_t getmaxvalue(std::int32_t qtime, std::int32_t bandwidth);
