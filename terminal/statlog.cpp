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
    if (name[0] == '\0') {
        // No name set, or logpath and logname together longer than 79 characters.
        conprintf("\nThe statistics log has no usable name. Nothing is logged.\n");
        return false;
    }
    std::FILE *f = std::fopen(name, "ab+");
    if (f == nullptr) {
        conprintf("\nCannot open the statistics log \"%s\": %s. Nothing is logged.\n", name,
                  std::strerror(errno));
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
