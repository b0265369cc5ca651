// The load chart as a user sees it: the GIF read back with gd (size, palette, columns,
// hour marks, percent grid, texts) and the line it puts into the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gdfontmb.h>
#include <gdfontt.h>

#include "report/hist.h"
#include "report/loadchart.h"
#include "test_chartutil.h"
#include "testutil/capacitylog.h"

namespace {

constexpr std::uint32_t day0 = 883958400; // Mon Jan 05 00:00:00 1998 UTC
constexpr std::uint32_t defaultmax = 960000;
const std::string imageline = "<center><img src=\"/images/plovixout.gif\" border=0></center>";

std::string deltarow(std::uint32_t t, std::uint32_t rxbytes, std::uint32_t txbytes) {
    return std::to_string(t) + " 1000 " + std::to_string(rxbytes) + " 2000 " +
           std::to_string(txbytes) + "\n";
}

// n rows two minutes apart from start, each moving value bytes in both directions.
std::string rows(std::uint32_t n, std::uint32_t start = day0 + 12 * 3600, std::uint32_t value = 0) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i)
        s += deltarow(start + 120 * i, value, value);
    return s;
}

struct Drawn {
    std::string page;
    std::unique_ptr<Gif> gif;
};

// The chart of the history file at qtime 120, the first row's record before it not known
// (so it is measured against qtime's 120 s, ulmaxvalue).
Drawn draw(const ChartDir &d, std::uint32_t totalcount, const char *action = "rxloaddyn",
           const char *vgrid = "off", const char *hgrid = "off", std::int32_t bandwidth = 64000,
           const char *outpath = "plovixout.gif") {
    Page page;
    const std::uint32_t ulmaxvalue = 120 * std::uint32_t(bandwidth / 8);
    loadchart(page.file(), d.hist(), action, vgrid, hgrid, ulmaxvalue, totalcount, 120, bandwidth,
              -1, {outpath, "/images/plovixout.gif", false});
    return {page.text(), std::make_unique<Gif>(d.dir().file(outpath))};
}

int redheight(const Gif &g, int x) {
    return g.countcolumn(x, 0, 299, Red);
}

} // namespace

TEST(BarHeight, ScalesToTheFullHeightInSixtyFourBits) {
    struct Case {
        std::uint32_t hitsmax, value;
        int expected;
    } cases[] = {
        {960000, 480000, 135},
        {960000, 960000, 270},
        {960000, 3555, 0},
        {960000, 3556, 1},
        {960000, 0, 0},
        {30720000, 30720000, 270},
        {30720000, 15360000, 135},
        {4294967295u, 4294967295u, 270},
        {4294967295u, 2147483648u, 135},
        {0, 12345, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getbarHeight(c.hitsmax, 270, c.value), c.expected)
            << c.value << " of " << c.hitsmax;
    }
}

TEST(LoadChart, SizeFollowsTheRowCount) {
    struct Case {
        std::uint32_t rows;
        int width;
    } cases[] = {{0, 350}, {1, 350}, {320, 350}, {321, 351}, {1000, 1030}};
    for (const Case &c : cases) {
        ChartDir d;
        d.history(rows(c.rows, day0, defaultmax));
        Drawn r = draw(d, c.rows);
        ASSERT_NE(r.gif->image(), nullptr) << c.rows;
        EXPECT_EQ(r.gif->width(), c.width) << c.rows;
        EXPECT_EQ(r.gif->height(), 300) << c.rows;
        // Axes: vertical from (10, 10) to (10, 290), horizontal to imageW - 10.
        EXPECT_EQ(r.gif->countcolumn(10, 10, 290, White), 281) << c.rows;
        EXPECT_EQ(r.gif->at(10, 9), Blue);
        EXPECT_EQ(r.gif->at(c.width - 10, 290), White) << c.rows;
        EXPECT_EQ(r.gif->at(c.width - 9, 290), Blue) << c.rows;
        if (c.rows > 0) {
            EXPECT_EQ(redheight(*r.gif, 20 + int(c.rows) - 1), 270) << c.rows;
            EXPECT_EQ(redheight(*r.gif, 20 + int(c.rows)), 0) << c.rows;
        }
        EXPECT_EQ(r.page, imageline);
    }
}

TEST(LoadChart, PaletteIsBlueWhiteRedYellowWithBlueBackground) {
    ChartDir d;
    d.history(rows(5, day0, 480000));
    Drawn r = draw(d, 5);
    ASSERT_NE(r.gif->image(), nullptr);
    EXPECT_EQ(r.gif->filepalette(),
              (std::vector<std::uint32_t>{0x0000ff, 0xffffff, 0xff0000, 0xffff00}));
    EXPECT_EQ(r.gif->filebackground(), 0);
    const int rgb[4][3] = {{0, 0, 255}, {255, 255, 255}, {255, 0, 0}, {255, 255, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gdImageRed(r.gif->image(), i), rgb[i][0]) << i;
        EXPECT_EQ(gdImageGreen(r.gif->image(), i), rgb[i][1]) << i;
        EXPECT_EQ(gdImageBlue(r.gif->image(), i), rgb[i][2]) << i;
    }
    EXPECT_EQ(r.gif->at(200, 150), Blue);
    EXPECT_EQ(r.gif->at(349, 299), Blue);
}

// A column is its interval's bytes against what the channel carries in the interval's own
// seconds, (bandwidth / 8, truncated) x seconds, at most the full 270 pixels: a poll every
// qtime + 1 seconds is not measured against qtime.  Bytes past the seconds and one more
// are over: a mark, no column.
TEST(LoadChart, ColumnHeightsAgainstWhatTheChannelCarriesInTheInterval) {
    struct Case {
        std::int32_t bandwidth;
        std::uint32_t seconds, value;
        int height;
        bool mark = false;
    } cases[] = {
        {64000, 120, 480000, 135},
        {64000, 120, 960000, 270},
        {64000, 120, 965000, 270}, // past 120 s of the channel but within the second more
        {64000, 120, 3555, 0},
        {64000, 120, 3556, 1},
        {64000, 120, 0, 0},
        {64000, 121, 480000, 133}, // not 135: the poll took 121 s
        {64000, 121, 968000, 270},
        {64000, 6, 24000, 135},    // qtime 5 polls every 6 s
        {64000, 6, 40000, 225},    // 5 s of the channel in 6 s
        {64000, 1, 8000, 270},     //
        {64000, 1, 7999, 269},     //
        {64000, 240, 960000, 135}, // twice qtime is still an interval, half full
        {64007, 120, 480000, 135}, // 8000 bytes a second: the eighth truncated
        {2048000, 120, 30720000, 270},
        {2048000, 120, 15360000, 135},
        {2048000, 61, 15616000, 270},
        {2048000, 61, 7808000, 135},
        {2147483647, 240, 4294967295u, 18}, // what the channel carries passes 32 bits
        {7, 120, 0, 0},                     // no capacity: no columns, no crash
        {7, 120, 480000, 0, true},          // and any byte is over
        {64000, 120, 5000000, 0, true},
        {64000, 120, 4294967295u, 0, true},
        {2048000, 120, 4294967295u, 0, true},
    };
    for (const Case &c : cases) {
        ChartDir d;
        d.history(deltarow(day0, 0, 0) + deltarow(day0 + c.seconds, c.value, 0) +
                  deltarow(day0 + c.seconds + 120, 0, c.value));
        Drawn r = draw(d, 3, "rxloaddyn", "off", "off", c.bandwidth);
        ASSERT_NE(r.gif->image(), nullptr);
        std::string what = std::to_string(c.value) + " bytes in " + std::to_string(c.seconds) +
                           " s at " + std::to_string(c.bandwidth) + " bit/s";
        EXPECT_EQ(redheight(*r.gif, 20), 0) << what;
        EXPECT_EQ(redheight(*r.gif, 22), 0) << what; // Tx bytes are not plotted for rxloaddyn
        // The column stands on y = 280 and is solid.
        EXPECT_EQ(redheight(*r.gif, 21), c.height) << what;
        EXPECT_EQ(r.gif->countcolumn(21, 281 - c.height, 280, Red), c.height) << what;
        EXPECT_EQ(r.gif->countcolumn(21, 282, 288, Yellow), c.mark ? 7 : 0) << what << ": the mark";
        EXPECT_EQ(r.page, imageline) << what;
    }
}

TEST(LoadChart, ActionChoosesTheColumnAndTitle) {
    struct Case {
        const char *action, *title;
        int rxheight, txheight;
    } cases[] = {
        {"rxloaddyn", "VARL-IP Channel Statistics (Rx Bytes)", 135, 0},
        {"txloaddyn", "VARL-IP Channel Statistics (Tx Bytes)", 0, 270},
        {"", "VARL-IP Channel Statistics (Tx Bytes)", 0, 270},
        {"RXLOADDYN", "VARL-IP Channel Statistics (Tx Bytes)", 0, 270},
    };
    for (const Case &c : cases) {
        ChartDir d;
        // Two polls 120 s apart (a longer interval would be a gap).
        d.history(deltarow(day0 + 3600, 480000, 0) + deltarow(day0 + 3720, 0, 960000));
        Drawn r = draw(d, 2, c.action);
        ASSERT_NE(r.gif->image(), nullptr) << c.action;
        EXPECT_EQ(redheight(*r.gif, 20), c.rxheight) << c.action;
        EXPECT_EQ(redheight(*r.gif, 21), c.txheight) << c.action;
        Reference ref(350, 300);
        ref.text(gdFontTiny, 10, 0, c.title);
        EXPECT_TRUE(r.gif->samewhite(ref.image(), 0, 0, 349, 8)) << c.action;
        // The time-range label: first and last row.
        Reference range(350, 300);
        range.text(gdFontTiny, 10, 292, "Mon Jan 05 01:00:00 1998 - Mon Jan 05 01:02:00 1998");
        EXPECT_TRUE(r.gif->samewhite(range.image(), 11, 292, 349, 299)) << c.action;
    }
}

TEST(LoadChart, EmptyHistoryGivesAxesAndTitleOnly) {
    ChartDir d;
    d.history("");
    Drawn r = draw(d, 0, "rxloaddyn", "on", "off");
    ASSERT_NE(r.gif->image(), nullptr);
    EXPECT_EQ(r.gif->width(), 350);
    EXPECT_EQ(r.gif->countcolumn(10, 10, 290, White), 281);
    EXPECT_EQ(r.gif->countrow(290, 10, 340, White), 331);
    Reference ref(350, 300);
    ref.text(gdFontTiny, 10, 0, "VARL-IP Channel Statistics (Rx Bytes)");
    EXPECT_TRUE(r.gif->samewhite(ref.image(), 0, 0, 349, 8));
    // No columns, no hour mark, no time-range label.
    for (int x = 11; x < 350; ++x) {
        EXPECT_EQ(r.gif->countcolumn(x, 9, 289, Blue), 281) << x;
        EXPECT_EQ(r.gif->countcolumn(x, 291, 299, Blue), 9) << x;
    }
    EXPECT_EQ(r.page, imageline);
}

TEST(LoadChart, HourMarksAroundMidnight) {
    // 22:58, 23:00, ..., 23:58, 00:00, 00:02: marks at the first row (22h), the first
    // 23:xx row (23h) and the first 00:xx row (no label).
    ChartDir d;
    d.history(rows(34, day0 + 22 * 3600 + 58 * 60));
    Drawn r = draw(d, 34, "rxloaddyn", "on", "off");
    ASSERT_NE(r.gif->image(), nullptr);
    const std::vector<int> marks = {20, 21, 51};
    for (int x = 11; x < 350; ++x) {
        bool mark = std::find(marks.begin(), marks.end(), x) != marks.end();
        int white = r.gif->countcolumn(x, 11, 260, White);
        if (mark) {
            // Dashed: about half of the column, never all of it.
            EXPECT_GT(white, 100) << x;
            EXPECT_LT(white, 160) << x;
            EXPECT_EQ(r.gif->at(x, 10), White) << x;  // the line reaches y = 10
            EXPECT_EQ(r.gif->at(x, 291), White) << x; // and runs below the axis
        } else {
            EXPECT_EQ(white, 0) << x;
            EXPECT_EQ(r.gif->at(x, 291), Blue) << x;
        }
    }
    // Labels "22h" and "23h" at (x + 5, 265) overlap; nothing beside the midnight mark.
    Reference ref(350, 300);
    ref.text(gdFontMediumBold, 25, 265, "22h").text(gdFontMediumBold, 26, 265, "23h");
    EXPECT_TRUE(r.gif->samewhite(ref.image(), 22, 265, 50, 277));
    EXPECT_EQ(r.gif->countrow(270, 52, 120, White), 0);
    EXPECT_EQ(r.gif->countcolumn(56, 262, 280, White), 0);
}

TEST(LoadChart, HourMarksFollowTheHourNotTheDay) {
    struct Case {
        std::vector<std::uint32_t> times;
        std::vector<int> marks;
    } cases[] = {
        // Same hour of two days: no mark between them.
        {{day0 + 10 * 3600 + 1800, day0 + 86400 + 10 * 3600 + 2400}, {20}},
        {{day0 + 10 * 3600 + 1800, day0 + 86400 + 10 * 3600 + 2400, day0 + 86400 + 11 * 3600},
         {20, 22}},
        // Back to an earlier hour is a change too.
        {{day0 + 7 * 3600, day0 + 13 * 3600, day0 + 86400 + 7 * 3600}, {20, 21, 22}},
    };
    for (const Case &c : cases) {
        ChartDir d;
        std::string h;
        for (std::uint32_t t : c.times)
            h += deltarow(t, 0, 0);
        d.history(h);
        Drawn r = draw(d, std::uint32_t(c.times.size()), "rxloaddyn", "on", "off");
        ASSERT_NE(r.gif->image(), nullptr);
        for (int x = 20; x < 20 + int(c.times.size()); ++x) {
            bool mark = std::find(c.marks.begin(), c.marks.end(), x) != c.marks.end();
            EXPECT_EQ(r.gif->countcolumn(x, 11, 260, White) > 0, mark) << x;
        }
    }
}

TEST(LoadChart, HourLabelsWithoutLeadingZero) {
    ChartDir d;
    d.history(deltarow(day0 + 7 * 3600, 0, 0) + rows(1, day0 + 13 * 3600));
    Drawn r = draw(d, 2, "rxloaddyn", "on", "off");
    ASSERT_NE(r.gif->image(), nullptr);
    Reference ref(350, 300);
    ref.text(gdFontMediumBold, 25, 265, "7h").text(gdFontMediumBold, 26, 265, "13h");
    EXPECT_TRUE(r.gif->samewhite(ref.image(), 22, 262, 80, 279));
}

TEST(LoadChart, PercentGrid) {
    ChartDir d;
    d.history(rows(400));
    Drawn r = draw(d, 400, "rxloaddyn", "off", "on");
    ASSERT_NE(r.gif->image(), nullptr);
    const int w = 430;
    ASSERT_EQ(r.gif->width(), w);
    Reference labels(w, 300);
    for (int k = 0; k < 10; ++k) {
        int y = 10 + 28 * k;
        // gd's dash pattern from (8, y): three pixels on, then four off, four on, ...
        EXPECT_EQ(r.gif->at(8, y), White) << y;
        EXPECT_EQ(r.gif->at(9, y), White) << y;
        EXPECT_EQ(r.gif->at(11, y), Blue) << y;
        EXPECT_EQ(r.gif->at(14, y), Blue) << y;
        int white = r.gif->countrow(y, 50, w - 10, White);
        EXPECT_GT(white, (w - 60) * 4 / 10) << y;
        EXPECT_LT(white, (w - 60) * 6 / 10) << y;
        EXPECT_EQ(r.gif->countrow(y, w - 9, w - 1, White), 0) << y;
        EXPECT_EQ(r.gif->countrow(y - 1, 50, w - 1, White), 0) << y;
        labels.text(gdFontMediumBold, 15, y, std::to_string(100 - 10 * k) + "%");
    }
    // Labels below each line: 100% at y = 10 down to 10% at y = 262; none for 0%.
    for (int k = 0; k < 10; ++k) {
        int y = 10 + 28 * k;
        EXPECT_TRUE(r.gif->samewhite(labels.image(), 15, y + 1, 45, y + 13)) << y;
    }
    EXPECT_EQ(r.gif->countrow(289, 11, w - 1, White), 0);
}

TEST(LoadChart, GridsOffDrawNothingInsideThePlot) {
    ChartDir d;
    d.history(rows(40, day0 + 22 * 3600 + 58 * 60, 480000));
    Drawn r = draw(d, 40, "rxloaddyn", "off", "off");
    ASSERT_NE(r.gif->image(), nullptr);
    for (int x = 11; x < 350; ++x) {
        EXPECT_EQ(r.gif->countcolumn(x, 9, 289, White), 0) << x;
        EXPECT_EQ(redheight(*r.gif, x), x >= 20 && x < 60 ? 135 : 0) << x;
    }
}

TEST(LoadChart, WidthIsCappedAtWhatAGifHolds) {
    // 65505 rows fill 65535 pixels exactly; 70000 rows would need 70030, and the columns
    // past the edge are clipped.
    struct Case {
        std::uint32_t rows;
        int lastcolumn;
    } cases[] = {{65505, 65524}, {70000, 65534}};
    for (const Case &c : cases) {
        ChartDir d;
        std::string h;
        for (std::uint32_t i = 0; i < c.rows; ++i) {
            h += deltarow(day0 + 120 * i, i + 20 >= 65520 ? 960000 : 0, 0);
        }
        d.history(h);
        Drawn r = draw(d, c.rows);
        ASSERT_NE(r.gif->image(), nullptr) << c.rows;
        EXPECT_EQ(r.gif->width(), 65535) << c.rows;
        EXPECT_EQ(r.gif->height(), 300) << c.rows;
        EXPECT_EQ(redheight(*r.gif, 65519), 0) << c.rows;
        EXPECT_EQ(redheight(*r.gif, 65520), 270) << c.rows;
        EXPECT_EQ(redheight(*r.gif, c.lastcolumn), 270) << c.rows;
        if (c.lastcolumn < 65534) {
            EXPECT_EQ(redheight(*r.gif, c.lastcolumn + 1), 0) << c.rows;
        }
        EXPECT_EQ(r.gif->at(65525, 290), White) << c.rows;
        EXPECT_EQ(r.gif->at(65526, 290), Blue) << c.rows;
        EXPECT_EQ(r.page, imageline) << c.rows;
    }
}

TEST(LoadChart, ImageIsRenamedIntoPlace) {
    ChartDir d;
    d.history(rows(3));
    // A hard link to the old picture keeps the old content: the new one is a new file.
    d.dir().write("plovixout.gif", "old picture");
    ASSERT_EQ(link("plovixout.gif", "keep.gif"), 0);
    mode_t old = umask(022);
    Drawn r = draw(d, 3);
    umask(old);
    ASSERT_NE(r.gif->image(), nullptr);
    EXPECT_EQ(TempDir::read(d.dir().file("keep.gif")), "old picture");
    struct stat st {};
    ASSERT_EQ(stat("plovixout.gif", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_nlink, 1u);
    // Nothing is left behind beside it.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(d.dir().path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"histout.dat", "keep.gif", "plovixout.gif"}));
}

TEST(LoadChart, ImageInAnotherDirectory) {
    ChartDir d;
    d.history(rows(3, day0, 480000));
    std::filesystem::create_directory(d.dir().file("images"));
    Drawn r = draw(d, 3, "rxloaddyn", "off", "off", 64000, "images/plovixout.gif");
    ASSERT_NE(r.gif->image(), nullptr);
    EXPECT_EQ(redheight(*r.gif, 22), 135);
    EXPECT_EQ(r.page, imageline);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.dir().file("images")), {}), 1);
}

TEST(LoadChart, ImageThroughALinkReplacesTheLinkedFile) {
    ChartDir d;
    d.history(rows(3, day0, 480000));
    std::filesystem::create_directory(d.dir().file("images"));
    d.dir().write("images/real.gif", "old picture");
    std::filesystem::create_symlink("images/real.gif", d.dir().file("plovixout.gif"));
    Drawn r = draw(d, 3);
    EXPECT_EQ(r.page, imageline);
    EXPECT_TRUE(std::filesystem::is_symlink(d.dir().file("plovixout.gif")));
    Gif real(d.dir().file("images/real.gif"));
    ASSERT_NE(real.image(), nullptr);
    EXPECT_EQ(redheight(real, 22), 135);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.dir().file("images")), {}), 1);
}

TEST(LoadChart, FailuresGetAClearLineInsteadOfTheImage) {
    struct Case {
        const char *outpath;
        bool history;
        const char *page;
    } cases[] = {
        {"missing/plovixout.gif", true, "<p>The chart image cannot be written !</p>"},
        {"adir", true, "<p>The chart image cannot be written !</p>"},
        {"", true, "<p>The chart image cannot be written !</p>"},
        {"plovixout.gif", false, "<p>The history file cannot be read !</p>"},
    };
    for (const Case &c : cases) {
        ChartDir d;
        std::filesystem::create_directory(d.dir().file("adir"));
        if (c.history) d.history(rows(3));
        Page page;
        loadchart(page.file(), d.hist(), "rxloaddyn", "on", "on", defaultmax, 3, 120, 64000, -1,
                  {c.outpath, "/images/plovixout.gif", false});
        EXPECT_EQ(page.text(), c.page) << c.outpath;
        EXPECT_TRUE(std::filesystem::is_directory(d.dir().file("adir")));
        std::size_t files = 0;
        for (const auto &e : std::filesystem::directory_iterator(d.dir().path()))
            files += e.is_regular_file() && e.path().filename() != histname;
        EXPECT_EQ(files, 0u) << c.outpath; // no temporary file left behind
    }
}

// Gaps: a row whose interval is more than 2 x qtime, zero or negative gets no column but a
// yellow mark at the foot (y = 282 ... 288); the width stays one pixel a row.
TEST(LoadChart, AGapGetsAMarkInsteadOfAColumn) {
    const std::uint32_t t0 = day0 + 12 * 3600;
    struct Row {
        std::int64_t after; // seconds after the row (or the first record) before it
        bool gap;
        int height; // of 480000 bytes in those seconds, when drawn
    };
    const std::vector<Row> table = {
        {120, false, 135}, // the usual spacing
        {82800, true, 0},  // a 23-hour hole: the terminal was not running
        {121, false, 133}, //
        {240, false, 67},  // exactly 2 x qtime is still a poll interval
        {241, true, 0},    // one second more is a gap
        {0, true, 0},      // the same time again
        {-3600, true, 0},  // the program clock stepped back an hour
        {120, false, 135}, //
    };
    ChartDir d;
    std::string hist;
    std::int64_t t = t0;
    for (const Row &r : table) {
        t += r.after;
        hist += deltarow(std::uint32_t(t), 480000, 480000);
    }
    d.history(hist);
    const std::uint32_t n = std::uint32_t(table.size());
    Page page;
    loadchart(page.file(), d.hist(), "rxloaddyn", "off", "off", defaultmax, n, 120, 64000, t0,
              {"plovixout.gif", "/images/plovixout.gif", false});
    Gif g(d.dir().file("plovixout.gif"));
    ASSERT_NE(g.image(), nullptr);
    EXPECT_EQ(g.width(), 350);
    for (std::uint32_t i = 0; i < n; ++i) {
        int x = 20 + int(i);
        EXPECT_EQ(redheight(g, x), table[i].height) << "row " << i;
        EXPECT_EQ(g.countcolumn(x, 282, 288, Yellow), table[i].gap ? 7 : 0) << "row " << i;
        EXPECT_EQ(g.countcolumn(x, 0, 281, Yellow) + g.countcolumn(x, 289, 299, Yellow), 0)
            << "row " << i;
    }
    EXPECT_EQ(g.countcolumn(20 + int(n), 0, 299, Yellow), 0);
}

// The first row's interval reaches back to the first record; with that time unknown the
// first row is drawn.
TEST(LoadChart, TheFirstRowMeasuresFromTheFirstRecord) {
    const std::uint32_t t0 = day0 + 12 * 3600;
    struct Case {
        std::int64_t firsttime;
        bool gap;
    } cases[] = {{t0 - 120, false}, {t0 - 241, true}, {t0, true}, {-1, false}};
    for (const Case &c : cases) {
        ChartDir d;
        d.history(rows(2, t0, 960000));
        Page page;
        loadchart(page.file(), d.hist(), "txloaddyn", "off", "off", defaultmax, 2, 120, 64000,
                  c.firsttime, {"plovixout.gif", "/images/plovixout.gif", false});
        Gif g(d.dir().file("plovixout.gif"));
        ASSERT_NE(g.image(), nullptr);
        EXPECT_EQ(redheight(g, 20), c.gap ? 0 : 270) << c.firsttime;
        EXPECT_EQ(g.countcolumn(20, 282, 288, Yellow), c.gap ? 7 : 0) << c.firsttime;
        EXPECT_EQ(redheight(g, 21), 270) << c.firsttime;
    }
}

// The capacity rule: an interval whose Rx or Tx bytes exceed what the channel carries in
// its seconds and one more is drawn as a gap in both charts, whatever the other direction
// moved; the interval after it measures from its record as usual.
TEST(LoadChart, AnIntervalOverTheCapacityIsDrawnAsAGap) {
    const std::uint32_t t0 = day0 + 12 * 3600;
    std::string hist;
    std::uint32_t t = t0;
    for (const CapacityStep &s : capacitysteps) {
        t += s.after;
        hist += deltarow(t, s.rx, s.txtop ? capacitytop : 0);
    }
    const std::uint32_t n = std::uint32_t(capacitysteps.size());
    for (const char *action : {"rxloaddyn", "txloaddyn"}) {
        ChartDir d;
        d.history(hist);
        Page page;
        loadchart(page.file(), d.hist(), action, "off", "off", defaultmax, n, capacityqtime,
                  capacitybandwidth, t0, {"plovixout.gif", "/images/plovixout.gif", false});
        Gif g(d.dir().file("plovixout.gif"));
        ASSERT_NE(g.image(), nullptr);
        const bool rx = std::string(action) == "rxloaddyn";
        for (std::uint32_t i = 0; i < n; ++i) {
            const CapacityStep &s = capacitysteps[i];
            const int x = 20 + int(i);
            const bool mark = s.gap || s.over;
            EXPECT_EQ(redheight(g, x), rx ? s.rxheight : 0) << action << ": " << s.why;
            EXPECT_EQ(g.countcolumn(x, 282, 288, Yellow), mark ? 7 : 0) << action << ": " << s.why;
        }
        // The chart keeps its four colours.
        EXPECT_EQ(g.filepalette(),
                  (std::vector<std::uint32_t>{0x0000ff, 0xffffff, 0xff0000, 0xffff00}))
            << action;
    }
}
