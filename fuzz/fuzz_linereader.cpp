// Fuzz target: the bounded line reader under the settings reader and the poll record
// reader over whole blocks under the log scan, the JSON interface and the summary
// extraction.  The first input byte picks the piece capacity; a second byte of 128 or
// more puts the rest of the input 1 to 128 bytes before the readers' 64 KiB block
// boundary (filler lines come first), so line ends and records split across two blocks
// are exercised too.  Every piece, its start offset and the offset after it are compared
// with a plain byte-by-byte reading of the same file: CR LF and LF end a line, a lone CR
// is kept, a piece holds at most cap - 1 characters.  The records of the file (times,
// counters, where they lie, markerafter behind each) are compared with the record rule
// applied piece by piece (tests/testutil/piecerecords.h).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/textline.h"
#include "fuzz/fuzzenv.h"
#include "tests/testutil/piecerecords.h"

namespace {

struct Reference {
    const std::string &data;
    std::size_t pos = 0;

    // The next piece, or an empty text at the end; start gets the piece's offset.
    std::string next(std::size_t cap, std::size_t &start) {
        std::string out;
        start = pos;
        while (out.size() + 1 < cap && pos < data.size()) {
            char c = data[pos++];
            if (c == '\n') {
                out += '\n';
                break;
            }
            if (c == '\r' && pos < data.size() && data[pos] == '\n') {
                ++pos;
                out += '\n';
                break;
            }
            out += c;
        }
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t cap = 2 + data[0] % 254;
    std::size_t shift = data[1] >= 128 ? data[1] - 127 : 0;
    std::string content;
    if (shift > 0) {
        // Filler lines of 63 characters so that the fuzzed bytes start shift bytes before
        // the end of the first block.
        std::size_t fill = 65536 - shift;
        while (content.size() + 64 <= fill)
            content += std::string(63, 'f') + "\n";
        content.append(fill - content.size(), 'g');
    }
    content.append(reinterpret_cast<const char *>(data + 2), size - 2);
    fuzzenv::writefile("lines.dat", content);

    std::FILE *f = std::fopen("lines.dat", "rb");
    FUZZ_CHECK(f != nullptr);
    auto reader = std::make_unique<LineReader>(f);
    Reference ref{content};
    std::string buf(cap + 8, '\x55');
    for (;;) {
        std::size_t refstart = 0;
        std::string want = ref.next(cap, refstart);
        std::size_t n = reader->readpiece(buf.data(), cap);
        FUZZ_CHECK(n == want.size());
        FUZZ_CHECK(std::memcmp(buf.data(), want.data(), n) == 0);
        FUZZ_CHECK(buf[n] == '\0');
        FUZZ_CHECK(buf[cap] == '\x55'); // nothing written past the capacity
        FUZZ_CHECK(reader->offset() == std::int64_t(ref.pos));
        if (n == 0) break;
        FUZZ_CHECK(reader->piecestart() == std::int64_t(refstart));
    }
    reader.reset();

    std::rewind(f);
    std::vector<ReadRecord> want = piecerecords(f);
    std::rewind(f);
    std::vector<ReadRecord> got = blockrecords(f);
    FUZZ_CHECK(got == want);
    std::fclose(f);
    return 0;
}
