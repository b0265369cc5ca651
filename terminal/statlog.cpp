#include "terminal/statlog.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "terminal/console.h"

namespace {
std::FILE *statlog = nullptr;
char logbuffer[512];
} // namespace

bool logopen(const char *name) {
    logclose();
    std::FILE *f = name[0] ? std::fopen(name, "ab+") : nullptr;
    if (f == nullptr) {
        int e = name[0] ? errno : ENAMETOOLONG;
        conprintf("\nCannot open the statistics log \"%s\": %s. Nothing is logged.\n", name,
                  std::strerror(e));
        return false;
    }
    std::setvbuf(f, logbuffer, _IOFBF, sizeof logbuffer);
    statlog = f;
    return true;
}

void logclose() {
    if (statlog == nullptr) return;
    std::fclose(statlog);
    statlog = nullptr;
}

bool logisopen() {
    return statlog != nullptr;
}

void logputc(int c) {
    if (statlog == nullptr) return;
    if (c == '\n') std::fputc('\r', statlog);
    std::fputc(c, statlog);
}

void logmarker(std::int64_t t) {
    if (statlog == nullptr) return;
    std::fprintf(statlog, "time=%" PRIu32 "\r\n", std::uint32_t(t));
}
