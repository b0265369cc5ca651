// Text-to-number conversions: decimal ones with the results of a 32-bit C library, and
// the value of a hexadecimal digit for the query decodings of the report (report/query)
// and the JSON interface (api/apiquery).  The settings, the query and the log counters
// are read the way atol and strtoul read them on a machine whose long has 32 bits; these
// helpers give exactly those results on any host, so a log read here gives the same
// numbers as on the device's own PC.
#pragma once
#include <cstdint>

// Like strtoul(s, nullptr, 10) with a 32-bit unsigned long: leading white space, an
// optional sign, digits up to the first other character; no digits give 0; a magnitude
// above 4294967295 gives 4294967295; a '-' negates modulo 2^32.
std::uint32_t strtou32(const char *s);

// Like atol(s) with a 32-bit long: leading white space, an optional sign, digits up to
// the first other character; no digits give 0; out of range clamps to INT32_MIN/INT32_MAX.
std::int32_t strtoi32(const char *s);

// Value of a hexadecimal digit (either case), or -1.
int hexdigit(char c);
