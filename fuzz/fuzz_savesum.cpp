// Fuzz target: the summary extraction of the day rollover on a fuzzed day's log.  The
// input up to the first "\n--\n" is what the sum file already holds, the rest is the day's
// log.  Promised: the sum file keeps everything it held; when the record reader finds a
// whole record in the log, exactly one piece of the log follows, then CR LF: it starts at
// the last record's marker line, reaches to the end of the log or to a line that is a marker line,
// and read on its own gives one whole record, the log's last, with its time and counters; otherwise
// nothing is added.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/pollrecord.h"
#include "fuzz/fuzzenv.h"
#include "terminal/console.h"
#include "terminal/rollover.h"

namespace {

// The whole records of a file, by the record reader.
std::vector<PollRecord> records(const char *name) {
    std::vector<PollRecord> out;
    std::FILE *f = std::fopen(name, "rb");
    FUZZ_CHECK(f != nullptr);
    {
        auto reader = std::make_unique<RecordReader>(f);
        PollRecord r;
        while (reader->next(r))
            out.push_back(r);
    }
    std::fclose(f);
    return out;
}

bool marker(const std::string &text, std::size_t at) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return markertext(line.c_str()) != nullptr;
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
    FUZZ_CHECK(savesum(con, "day.log", "sumout.dat"));
    std::string got = fuzzenv::readfile("sumout.dat");
    std::string s(sum), l(log);
    FUZZ_CHECK(got.compare(0, s.size(), s) == 0);
    std::string added = got.substr(s.size());
    std::vector<PollRecord> inlog = records("day.log");
    if (inlog.empty()) {
        FUZZ_CHECK(added.empty());
    } else {
        FUZZ_CHECK(added.size() >= 2 && added.compare(added.size() - 2, 2, "\r\n") == 0);
        std::string piece = added.substr(0, added.size() - 2);
        std::size_t at = l.rfind(piece, std::size_t(inlog.back().start));
        FUZZ_CHECK(at != std::string::npos && at == std::size_t(inlog.back().start));
        std::size_t end = at + piece.size();
        FUZZ_CHECK(end == l.size() || marker(l, end));
        fuzzenv::writefile("piece.log", piece);
        std::vector<PollRecord> one = records("piece.log");
        FUZZ_CHECK(one.size() == 1);
        FUZZ_CHECK(one[0].time == inlog.back().time && one[0].rx == inlog.back().rx &&
                   one[0].tx == inlog.back().tx);
    }
    FUZZ_CHECK(fuzzenv::readfile("day.log") == l);

    // No day's log: the sum file is not touched.
    std::remove("day.log");
    savesum(con, "day.log", "sumout.dat");
    FUZZ_CHECK(fuzzenv::readfile("sumout.dat") == got);
    return 0;
}
