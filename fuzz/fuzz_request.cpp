// Fuzz target: one whole request of the report, in process.  The input's first line is
// the raw QUERY_STRING; the rest is the log, installed as the statistics log, as the sum
// file and as the daily log "05 11999.log" in a private working directory.  The request
// runs from the query through the settings, the scan and the history file to the page and
// the chart.  Promised: the page is complete (header, one "<html><body>", exactly one
// "</body></html>" at its end); every history row is a row of unsigned numbers of one
// kind; an embedded chart decodes as a GIF of the width that the history file's row
// count implies.
#include <cstring>
#include <gd.h>
#include <string>

#include "fuzz/fuzzenv.h"
#include "report/plovshow.h"

namespace {

std::size_t countof(const std::string &s, const char *part) {
    std::size_t n = 0, len = std::strlen(part);
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + len))
        ++n;
    return n;
}

// Number of rows of the history file; every row must hold `columns` numbers.
std::uint32_t checkrows(const std::string &hist, int &columns) {
    std::uint32_t rows = 0;
    columns = 0;
    std::size_t start = 0;
    while (start < hist.size()) {
        std::size_t nl = hist.find('\n', start);
        FUZZ_CHECK(nl != std::string::npos);
        std::string row = hist.substr(start, nl - start);
        int words = 1;
        FUZZ_CHECK(!row.empty() && row.front() != ' ' && row.back() != ' ');
        for (char c : row) {
            if (c == ' ')
                ++words;
            else
                FUZZ_CHECK(c >= '0' && c <= '9');
        }
        FUZZ_CHECK(words == 3 || words == 5);
        if (columns == 0) columns = words;
        FUZZ_CHECK(words == columns);
        ++rows;
        start = nl + 1;
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    fuzzenv::writefile("plovix.cfg", "logname=varlout.dat\r\nsumname=sumout.dat\r\n"
                                     "outpath=plovixout.gif\r\nqtime=120\r\nbandwidth=64000\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    auto [query, log] = fuzzenv::split({reinterpret_cast<const char *>(data), size}, "\n");
    std::string q(query.substr(0, query.find('\0')));
    for (const char *name : {"varlout.dat", "sumout.dat", "05 11999.log"})
        fuzzenv::writefile(name, log);
    std::remove("histout.dat");
    std::remove("plovixout.gif");

    char *buf = nullptr;
    std::size_t len = 0;
    std::FILE *out = open_memstream(&buf, &len);
    FUZZ_CHECK(out != nullptr);
    plovshow(out, q.c_str());
    std::fclose(out);
    std::string page(buf, len);
    std::free(buf);

    const char *head = "Content-Type: text/html\n\n<html><body>";
    const char *end = "</body></html>";
    FUZZ_CHECK(page.rfind(head, 0) == 0);
    FUZZ_CHECK(page.size() >= std::strlen(end) &&
               page.compare(page.size() - std::strlen(end), std::strlen(end), end) == 0);
    FUZZ_CHECK(countof(page, end) == 1);
    FUZZ_CHECK(countof(page, "<html><body>") == 1);

    int columns = 0;
    std::uint32_t rows = checkrows(fuzzenv::readfile("histout.dat"), columns);
    if (page.find("<img src=\"/images/plovixout.gif\"") != std::string::npos) {
        std::string gif = fuzzenv::readfile("plovixout.gif");
        gdImagePtr im = gdImageCreateFromGifPtr(int(gif.size()), gif.data());
        FUZZ_CHECK(im != nullptr);
        std::uint32_t w = columns == 3 ? 30 * rows + 30 : rows + 30;
        std::uint32_t least = columns == 3 ? 400 : 350;
        if (w < least) w = least;
        if (w > 65535) w = 65535;
        FUZZ_CHECK(gdImageSX(im) == int(w));
        FUZZ_CHECK(gdImageSY(im) == 300);
        gdImageDestroy(im);
    }
    return 0;
}
