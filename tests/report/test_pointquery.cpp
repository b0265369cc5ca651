// The point query: the first history row within three minutes of the asked time of day
// (seconds dropped, no wrap around midnight), printed as text into the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/pointquery.h"
#include "test_chartutil.h"

namespace {

// Feeds pointquery small history files and checks the exact text it prints into the page. Each
// case builds its row times with at, history turns them into rows whose counters reveal the row
// number, and answer gives the page expected for the chosen row. An empty page means that no row
// matched, while a refused time and an unreadable file each have a message of their own.
constexpr std::uint32_t day0 = 883958400; // Mon Jan 05 00:00:00 1998 UTC

// Days count from day0, so at(2, 12, 1, 0) is Wed Jan 07 12:01:00 1998.
std::uint32_t at(int day, int h, int m, int s) {
    return day0 + std::uint32_t(day * 86400 + h * 3600 + m * 60 + s);
}

// Delta rows whose Rx counter is 100 + i and Tx counter 200 + i for row i.
std::string history(const std::vector<std::uint32_t> &times) {
    std::string s;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The fixed 7 and 9 fill the difference columns, so a query that took the wrong column
        // would not print 100 + i or 200 + i.
        s += std::to_string(times[i]) + " " + std::to_string(100 + i) + " 7 " +
             std::to_string(200 + i) + " 9\n";
    }
    return s;
}

// The row counts from 0 in file order: row 1 expects Rx 101 and Tx 201. The clock text is written
// out by hand in each case, which checks the date format too.
std::string answer(const char *clock, int row) {
    return std::string("<p>Morvesa VARL-IP Summary Statistics:<br><br>Time: ") + clock +
           "<br>Rx Bytes: " + std::to_string(100 + row) +
           "<br>Tx Bytes: " + std::to_string(200 + row) + "</p>";
}

} // namespace

TEST(PointQuery, ToleranceOfThreeMinutesOnTheTimeOfDay) {
    struct Case {
        const char *what;
        const char *time;
        std::vector<std::uint32_t> times;
        std::string page;
    } cases[] = {
        {"seconds are dropped: 11:56:40 is 240 s away, 11:57:10 is 180 s",
         "12:00",
         {at(0, 11, 56, 40), at(0, 11, 57, 10), at(0, 12, 1, 0)},
         answer("Mon Jan 05 11:57:10 1998", 1)},
        {"180 s after the asked time",
         "12:00",
         {at(0, 12, 3, 59)},
         answer("Mon Jan 05 12:03:59 1998", 0)},
        {"181 s and more after", "12:00", {at(0, 12, 4, 0), at(0, 8, 0, 0)}, ""},
        {"exact minute",
         "09:30",
         {at(0, 9, 29, 0), at(0, 9, 30, 30)},
         answer("Mon Jan 05 09:29:00 1998", 0)},
        {"no wrap around midnight", "00:01", {at(0, 23, 59, 0)}, ""},
        {"near midnight on the same side",
         "23:58",
         {at(0, 23, 59, 59)},
         answer("Mon Jan 05 23:59:59 1998", 0)},
        {"any day; the first match in file order wins",
         "12:00",
         {at(0, 12, 5, 0), at(2, 12, 1, 0), at(3, 12, 0, 0)},
         answer("Wed Jan 07 12:01:00 1998", 1)},
        {"midnight itself", "00:00", {at(1, 0, 2, 5)}, answer("Tue Jan 06 00:02:05 1998", 0)},
        {"no rows", "12:00", {}, ""},
        // Five characters of digits and colons pass the normaliser as they are.
        {"minutes after the first colon",
         "12:0:",
         {at(0, 12, 0, 0)},
         answer("Mon Jan 05 12:00:00 1998", 0)},
        {"hours beyond the day", "99:99", {at(0, 23, 59, 0)}, ""},
        {"five digits without a colon are refused",
         "12000",
         {at(0, 12, 0, 0)},
         "<p>The entered time is not valid !</p>"},
    };
    for (const Case &c : cases) {
        ChartDir d;
        d.history(history(c.times));
        Page page;
        pointquery(page.file(), d.hist(), c.time, std::uint32_t(c.times.size()));
        EXPECT_EQ(page.text(), c.page) << c.what;
    }
}

TEST(PointQuery, MissingHistoryFileIsSaidOnThePage) {
    ChartDir d;
    Page page;
    // The time is valid and the count claims 3 rows, but no history was written here, so only the
    // missing file can cause the message.
    pointquery(page.file(), d.hist(), "12:00", 3);
    EXPECT_EQ(page.text(), "<p>The history file cannot be read !</p>");
}
