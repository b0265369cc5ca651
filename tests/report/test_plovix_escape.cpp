// HTML escaping of the texts the page shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/htmlescape.h"

namespace {

// Each text goes through putescaped into a memory stream, and the bytes collected there must equal
// the wanted text.
TEST(Htmlescape, EscapesTheFiveCharacters) {
    struct E {
        const char *in, *want;
    };
    for (const E &c : std::initializer_list<E>{
             {"plain 05 11999.log", "plain 05 11999.log"},
             {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
             {"<<", "&lt;&lt;"},
             {"", ""},
         }) {
        char *mem = nullptr;
        std::size_t len = 0;
        std::FILE *out = open_memstream(&mem, &len);
        putescaped(out, c.in);
        // Closing the stream makes mem and len final, so it comes before the comparison; the
        // buffer is then the caller's to free.
        std::fclose(out);
        EXPECT_EQ(std::string(mem, len), c.want);
        std::free(mem);
    }
}

} // namespace
