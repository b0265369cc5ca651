// Shared helpers: word pickers, number conversions, clock strings, normalisers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/plovlib.h"
#include "testutil/zone.h"

namespace {

// Words are numbered from 1, and an empty word is the expected result when there is no n-th word.
struct WordCase {
    const char *text;
    int n;
    const char *word;
};

// Each single space ends a word, so "a  b" has an empty second word and "b" is its third. A tab
// does not separate.
TEST(Words, GetsvaluePicksSingleSpaceSeparatedWords) {
    const WordCase cases[] = {
        {"Tue Jan 05 09:03:07 1999", 3, "05"},
        {"Tue Jan 05 09:03:07 1999", 4, "09:03:07"},
        {"Tue Jan 05 09:03:07 1999", 5, "1999"},
        {"Tue Jan 05 09:03:07 1999", 1, "Tue"},
        {"a  b", 2, ""},
        {"a  b", 3, "b"},
        {"a\tb c", 1, "a\tb"},
        {"one", 4, ""},
        {"", 1, ""},
    };
    for (const auto &c : cases) {
        char buf[32];
        EXPECT_STREQ(getsvalue(c.text, buf, c.n), c.word) << c.text << " word " << c.n;
    }
}

TEST(Words, GetsvalueCutsAtTheBuffer) {
    // Four bytes leave room for three characters and the closing NUL.
    char small[4];
    EXPECT_STREQ(getsvalue("abcdefgh x", small, 1), "abc");
}

// Text that is no number and a missing word both give 0, while a value past 32 bits stops at
// 4294967295.
TEST(Words, GetlvalueReadsUnsignedWords) {
    EXPECT_EQ(getlvalue("915148800 12 3", 2), 12u);
    EXPECT_EQ(getlvalue("915148800 12 3", 1), 915148800u);
    EXPECT_EQ(getlvalue("x 7", 1), 0u);
    EXPECT_EQ(getlvalue("1 99999999999", 2), 4294967295u);
    EXPECT_EQ(getlvalue("1 2", 9), 0u);
}

// A small negative wraps in the unsigned result, -5 giving 4294967296 - 5 = 4294967291, but one
// out of range gives the maximum. The signed result stops at either end of its range.
TEST(NumConv, ThirtyTwoBitLibraryResults) {
    struct {
        const char *text;
        std::uint32_t u;
        std::int32_t i;
    } cases[] = {
        {"  12345 x", 12345u, 12345},
        {"", 0u, 0},
        {"abc", 0u, 0},
        {"+7", 7u, 7},
        {"-5", 4294967291u, -5},
        {"4294967295", 4294967295u, INT32_MAX},
        {"4294967296", 4294967295u, INT32_MAX},
        {"-99999999999", 4294967295u, INT32_MIN},
        {"64007", 64007u, 64007},
        {"\t\n 9", 9u, 9},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(strtou32(c.text), c.u) << c.text;
        EXPECT_EQ(strtoi32(c.text), c.i) << c.text;
    }
}

TEST(ClockString, StoredValuesAreUtcInEveryZone) {
    const char *zones[] = {"UTC0", "EST5EDT", "JST-9", "NZST-12NZDT"};
    for (const char *tz : zones) {
        // A new Zone is made for each pass, and the expected strings stay the same because stored
        // times must not shift with the local zone.
        Zone zone(tz);
        EXPECT_STREQ(clockstring(915148800), "Fri Jan 01 00:00:00 1999") << tz;
        EXPECT_STREQ(clockstring(883958410), "Mon Jan 05 00:00:10 1998") << tz;
        EXPECT_STREQ(clockstring(4294967295LL), "Sun Feb 07 06:28:15 2106") << tz;
    }
}

TEST(ClockString, DayTextIsWordsThreeTwoFive) {
    EXPECT_STREQ(daytext("Tue Jan 05 09:03:07 1999"), "05 Jan 1999");
    // The layout has a fixed width: 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 4 = 24 characters.
    EXPECT_EQ(std::strlen(localclockstring()), 24u);
}

TEST(Normalise, DateTable) {
    const std::string today = daytext(localclockstring());
    struct {
        const char *in;
        std::string out;
    } cases[] = {
        {"05/01/1999", "05 Jan 1999"}, {"31/12/2000", "31 Dec 2000"}, {"1/05/19999", "1 May 19999"},
        {"5/01/1999", today},          {"05-01-1999", today},         {"", today},
        {"05/01/19a9", today},         {"05/1/1/999", today},         {"05/13/1999", "05 ?? 1999"},
        {"05/00/1999", "05 ?? 1999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(makegmtdate(c.in), c.out) << c.in;
}

// Five characters of digits and colons pass unchanged, wherever the colon stands. For the refused
// inputs only the shape of the replacement is checked, not its value.
TEST(Normalise, TimeTable) {
    EXPECT_STREQ(makegmttime("09:30"), "09:30");
    EXPECT_STREQ(makegmttime("0930:"), "0930:");
    EXPECT_STREQ(makegmttime("12345"), "12345");
    for (const char *bad : {"9:30", "", "09:3x", "009:30"}) {
        std::string got = makegmttime(bad);
        ASSERT_EQ(got.size(), 5u) << bad;
        EXPECT_EQ(got[2], ':') << bad;
    }
}

} // namespace
