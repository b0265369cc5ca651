// Fuzz target: the summary extraction of the day rollover on a fuzzed day's log.  The
// input up to the first "\n--\n" is what the sum file already holds, the rest is the day's
// log.  Promised: the sum file keeps everything it held; when a piece of the log (read in
// pieces of at most 79 characters, CR LF and LF ending a line) holds "[Save] bcc> time=",
// exactly the bytes from the start of the last such piece to the end of the log follow,
// then CR LF; otherwise nothing is added.
#include <cstring>
#include <memory>
#include <string>

#include "common/textline.h"
#include "fuzz/fuzzenv.h"
#include "terminal/console.h"
#include "terminal/rollover.h"

namespace {

const char pat[] = "[Save] bcc> time=";

// Start offsets of the last piece that holds the pattern, by the two readings of "holds"
// that a zero byte in a piece allows (as a C text up to the zero, or the whole piece);
// -1 when none.
void lastmarker(const char *name, long long &astext, long long &asbytes) {
    astext = asbytes = -1;
    std::FILE *f = std::fopen(name, "rb");
    FUZZ_CHECK(f != nullptr);
    auto reader = std::make_unique<LineReader>(f);
    char piece[80];
    std::size_t n;
    while ((n = reader->readpiece(piece, sizeof piece)) > 0) {
        if (std::strstr(piece, pat) != nullptr) astext = reader->piecestart();
        if (memmem(piece, n, pat, sizeof pat - 1) != nullptr) asbytes = reader->piecestart();
    }
    reader.reset();
    std::fclose(f);
}

std::string expected(const std::string &sum, const std::string &log, long long at) {
    return at < 0 ? sum : sum + log.substr(std::size_t(at)) + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Console con;
    auto [sum, log] = fuzzenv::split({reinterpret_cast<const char *>(data), size}, "\n--\n");
    fuzzenv::writefile("day.log", log);
    fuzzenv::writefile("sumout.dat", sum);
    savesum(con, "day.log", "sumout.dat");
    std::string got = fuzzenv::readfile("sumout.dat");
    long long astext, asbytes;
    lastmarker("day.log", astext, asbytes);
    std::string s(sum), l(log);
    FUZZ_CHECK(got == expected(s, l, astext) || got == expected(s, l, asbytes));
    FUZZ_CHECK(fuzzenv::readfile("day.log") == l);

    // No day's log: the sum file is not touched.
    std::remove("day.log");
    savesum(con, "day.log", "sumout.dat");
    FUZZ_CHECK(fuzzenv::readfile("sumout.dat") == got);
    return 0;
}
