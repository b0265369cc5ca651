#include "terminal/statlog.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/pollrecord.h"
#include "terminal/console.h"

// A write that failed (a full disk, an I/O error) is told on the console once per opened
// log; the terminal goes on, and later writes are tried again.
void StatLog::checkwrite() {
    if (!std::ferror(statlog_)) return;
    int e = errno;
    if (!failreported_) {
        con_.conprintf(
            "\nThe statistics log cannot be written: %s. Records are lost until it can.\n",
            std::strerror(e));
        failreported_ = true;
    }
    std::clearerr(statlog_);
}

bool StatLog::logopen(const char *name) {
    logclose();
    if (name[0] == '\0') {
        // No name set, or logpath and logname together longer than 79 characters.
        con_.conprintf("\nThe statistics log has no usable name. Nothing is logged.\n");
        return false;
    }
    std::FILE *f = std::fopen(name, "ab+");
    if (f == nullptr) {
        con_.conprintf("\nCannot open the statistics log \"%s\": %s. Nothing is logged.\n", name,
                       std::strerror(errno));
        return false;
    }
    std::setvbuf(f, logbuffer_, _IOFBF, sizeof logbuffer_);
    statlog_ = f;
    failreported_ = false;
    return true;
}

void StatLog::logclose() {
    if (statlog_ == nullptr) return;
    std::fflush(statlog_);
    checkwrite();
    ::fsync(fileno(statlog_));
    std::fclose(statlog_);
    statlog_ = nullptr;
}

void StatLog::logputc(int c) {
    if (statlog_ == nullptr) return;
    if (c == '\n')
        std::fputs(reclineend, statlog_);
    else
        std::fputc(c, statlog_);
    checkwrite();
}

void StatLog::logmarker(std::int64_t t) {
    if (statlog_ == nullptr) return;
    char line[recmarkercap];
    std::size_t n = formatmarker(line, std::uint32_t(t));
    std::fwrite(line, 1, n, statlog_);
    checkwrite();
}
