// Fuzz target: the terminal's settings, a fuzzed "dravik.cfg" through its getconfig and
// loadsettings.  Promised: every setting fits its buffer; when the file gives no
// "qtime=" every setting is its default; the composed file names fit their 80 bytes and
// begin with logpath.
#include <cstring>

#include "fuzz/fuzzenv.h"
#include "terminal/settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzenv::writefile("dravik.cfg", {reinterpret_cast<const char *>(data), size});
    Settings c;
    c.loadsettings();
    FUZZ_CHECK(std::strlen(c.szport) < sizeof c.szport);
    FUZZ_CHECK(std::strlen(c.szqtime) < sizeof c.szqtime);
    FUZZ_CHECK(std::strlen(c.devname) < sizeof c.devname);
    FUZZ_CHECK(std::strlen(c.logpath) < sizeof c.logpath);
    FUZZ_CHECK(std::strlen(c.logname) < sizeof c.logname);
    FUZZ_CHECK(std::strlen(c.sumname) < sizeof c.sumname);
    if (c.getconfig("qtime=") == nullptr) {
        FUZZ_CHECK(c.port == 2 && c.qtime == 120);
        FUZZ_CHECK(std::strcmp(c.logname, "varlout.dat") == 0);
        FUZZ_CHECK(std::strcmp(c.sumname, "sumout.dat") == 0);
        FUZZ_CHECK(std::strcmp(c.devname, "wan/WAN01") == 0);
    }
    for (const char *name : {c.logname, c.sumname}) {
        if (name[0] != '\0') FUZZ_CHECK(std::strncmp(name, c.logpath, std::strlen(c.logpath)) == 0);
    }
    return 0;
}
