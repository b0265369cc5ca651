/*
 * Reads the settings from cfgname through the shared reader and computes the channel's capacity
 * per poll interval.
 */
#include "report/settings.h"

const char *getconfig(const char *ptparname) {
    return reportconfig(cfgname, ptparname);
}

void getsettings(Settings &s) {
    readreportsettings(cfgname, s);
}

std::uint32_t getmaxvalue(std::int32_t qtime, std::int32_t bandwidth) {
    return std::uint32_t(qtime) * std::uint32_t(bandwidth / 8);
}
