// Glue for the fuzz targets: a private working directory and small file helpers.
// Every target that touches files works in a fresh directory of its own under /dev/shm
// (or $TMPDIR), entered once at start-up and removed at exit, so runs of several targets
// at once never share a file.  FUZZ_CHECK stops the run with a report when a property
// that the code promises does not hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzzenv {

inline std::string &workdir() {
    static std::string dir;
    return dir;
}

inline void removeworkdir() {
    if (workdir().empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(workdir(), ec);
}

// Creates the private directory and makes it the working directory.
inline void enterworkdir() {
    const char *base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    if (base == nullptr) base = std::getenv("TMPDIR");
    if (base == nullptr) base = "/tmp";
    std::string tmpl = std::string(base) + "/varlmon-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
        std::perror("fuzz work directory");
        std::abort();
    }
    workdir() = tmpl;
    std::atexit(removeworkdir);
}

// Writes bytes to name (relative to the working directory), replacing it.
inline void writefile(const char *name, std::string_view bytes) {
    std::FILE *f = std::fopen(name, "wb");
    FUZZ_CHECK(f != nullptr);
    if (!bytes.empty()) FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    FUZZ_CHECK(std::fclose(f) == 0);
}

inline std::string readfile(const char *name) {
    std::string out;
    std::FILE *f = std::fopen(name, "rb");
    if (f == nullptr) return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// Splits an input at the first occurrence of sep: the part before and the part after.
// Without sep the whole input is the first part.
inline std::pair<std::string_view, std::string_view> split(std::string_view in,
                                                           std::string_view sep) {
    std::size_t at = in.find(sep);
    if (at == std::string_view::npos) return {in, {}};
    return {in.substr(0, at), in.substr(at + sep.size())};
}

} // namespace fuzzenv
