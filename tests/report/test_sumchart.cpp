// The summary chart as a user sees it: size, bars and legend of the average daily load,
// percent ticks, the counter rule across a device restart, and the page line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gdfontmb.h>
#include <gdfontt.h>

#include "common/counter.h"
#include "report/sumchart.h"
#include "test_chartutil.h"

namespace {

constexpr std::uint32_t day0 = 883958410; // Mon Jan 05 00:00:10 1998 UTC
const std::string imageline = "<center><img src=\"/images/plovixout.gif\" border=0></center>";

struct Counters {
    std::uint32_t rx, tx;
};

// One summary row a day from day0.
std::string sumrows(const std::vector<Counters> &days) {
    std::string s;
    for (std::size_t i = 0; i < days.size(); ++i) {
        s += std::to_string(day0 + 86400 * i) + " " + std::to_string(days[i].rx) + " " +
             std::to_string(days[i].tx) + "\n";
    }
    return s;
}

struct Drawn {
    std::string page;
    std::unique_ptr<Gif> gif;
};

Drawn draw(const ChartDir &d, std::uint32_t totalcount, const char *hgrid = "off",
           std::int32_t bandwidth = 64000, const char *outpath = "plovixout.gif") {
    Page page;
    sumchart(page.file(), d.hist(), hgrid, totalcount, bandwidth,
             {outpath, "/images/plovixout.gif", false});
    return {page.text(), std::make_unique<Gif>(d.dir().file(outpath))};
}

// Top row of a bar of colour c spanning x0..x1 and standing on y = 288, or -1 when the
// bar is missing or not a solid rectangle.
int bartop(const Gif &g, int x0, int x1, int c) {
    int top = 289;
    while (top > 0 && g.at(x0, top - 1) == c)
        --top;
    if (top == 289) return -1;
    for (int x = x0; x <= x1; ++x)
        if (g.countcolumn(x, top, 288, c) != 289 - top || g.at(x, 289) == c) return -1;
    if (g.countcolumn(x0 - 1, top, 288, c) != 0 || g.countcolumn(x1 + 1, top, 288, c) != 0)
        return -1;
    return top;
}

} // namespace

TEST(SumChart, WidthThirtyPixelsADayAtLeastFourHundred) {
    struct Case {
        std::uint32_t rows;
        int width;
    } cases[] = {{2, 400}, {12, 400}, {13, 420}, {100, 3030}, {3000, 65535}};
    for (const Case &c : cases) {
        ChartDir d;
        d.history(sumrows(std::vector<Counters>(c.rows, {0, 0})));
        Drawn r = draw(d, c.rows);
        ASSERT_NE(r.gif->image(), nullptr) << c.rows;
        EXPECT_EQ(r.gif->width(), c.width) << c.rows;
        EXPECT_EQ(r.gif->height(), 300) << c.rows;
        EXPECT_EQ(r.gif->countcolumn(10, 10, 290, White), 281) << c.rows;
        EXPECT_EQ(r.gif->at(10, 9), Blue) << c.rows;
        EXPECT_EQ(r.gif->countrow(290, 10, c.width - 10, White), c.width - 19) << c.rows;
        EXPECT_EQ(r.gif->at(c.width - 9, 290), Blue) << c.rows;
        EXPECT_EQ(r.page, imageline) << c.rows;
    }
}

TEST(SumChart, PaletteIsBlueWhiteRedYellowWithBlueBackground) {
    ChartDir d;
    d.history(sumrows({{0, 0}, {69120000, 34560000}}));
    Drawn r = draw(d, 2);
    ASSERT_NE(r.gif->image(), nullptr);
    EXPECT_EQ(r.gif->filepalette(),
              (std::vector<std::uint32_t>{0x0000ff, 0xffffff, 0xff0000, 0xffff00}));
    EXPECT_EQ(r.gif->filebackground(), 0);
    EXPECT_EQ(r.gif->at(300, 200), Blue);
    EXPECT_EQ(r.gif->at(399, 299), Blue);
}

TEST(SumChart, AverageDailyLoadBarsAndLegend) {
    struct Case {
        const char *what;
        std::vector<Counters> days;
        std::int32_t bandwidth;
        unsigned rxpercent, txpercent;
        bool bars = true;
    } cases[] = {
        {"10 % and below 1 %", {{0, 0}, {69120000, 6911999}}, 64000, 10, 0},
        {"exactly 100 %", {{5, 0}, {691200005, 0}}, 64000, 100, 0},
        {"average over four days",
         {{0, 0}, {10000000, 0}, {20000000, 0}, {40000000, 138240000}, {138240000, 138240000}},
         64000,
         5,
         5},
        // A counter that wrapped past 4294967295: the difference modulo 2^32 (what the
        // channel can carry in a day at 64000 bit/s is 691200000 bytes).
        {"wrap", {{4294967000u, 0}, {69119704, 69120000}}, 64000, 10, 10},
        // A device restart: the counter starts again from 0, the day counts what it shows.
        {"restart",
         {{1000000000, 700000000}, {50000000, 769120000}, {119120000, 838240000}},
         64000,
         8,
         10},
        // Above 100 %: the bar runs off the top edge.
        {"150 %", {{0, 0}, {1036800000, 0}}, 64000, 150, 0},
        // The divisor follows the bandwidth: 2048000 bit/s carry 22118400000 bytes a day,
        // so 2211840000 bytes are 10 % (not 320 %, as against 64000 bit/s).
        {"2048000 bit/s", {{0, 0}, {2211840000u, 221184000}}, 2048000, 10, 1},
        {"2048000 bit/s, a wrap", {{4000000000u, 0}, {1916872704u, 0}}, 2048000, 10, 0},
        {"8 bit/s", {{0, 0}, {864000, 86400}}, 8, 1000, 100},
        // Under 8 bit/s the channel carries no byte a second: no bars, 0 %.
        {"7 bit/s", {{0, 0}, {69120000, 1000}}, 7, 0, 0, false},
        {"no bandwidth", {{0, 0}, {69120000, 1000}}, -64000, 0, 0, false},
    };
    for (const Case &c : cases) {
        ChartDir d;
        d.history(sumrows(c.days));
        Drawn r = draw(d, std::uint32_t(c.days.size()), "off", c.bandwidth);
        ASSERT_NE(r.gif->image(), nullptr) << c.what;
        Reference legend(400, 300);
        legend.text(gdFontMediumBold, 260, 20, "Rx bytes: " + std::to_string(c.rxpercent) + "%");
        legend.text(gdFontMediumBold, 260, 35, "Tx bytes: " + std::to_string(c.txpercent) + "%");
        EXPECT_TRUE(r.gif->samewhite(legend.image(), 255, 18, 399, 50)) << c.what;
        auto top = [](unsigned percent) {
            int h = int(percent * 278 / 100);
            int y = 288 - (h == 0 ? 1 : h);
            return y < 0 ? 0 : y;
        };
        EXPECT_EQ(bartop(*r.gif, 60, 120, Red), c.bars ? top(c.rxpercent) : -1) << c.what;
        EXPECT_EQ(bartop(*r.gif, 140, 200, Yellow), c.bars ? top(c.txpercent) : -1) << c.what;
    }
}

TEST(SumChart, DivisorAndDaysOfAnInterval) {
    EXPECT_EQ(daypercent(64000), 6912000u);
    EXPECT_EQ(daypercent(2048000), 221184000u);
    EXPECT_EQ(daypercent(64007), 6912000u);           // whole bytes a second first
    EXPECT_EQ(daypercent(2147483647), 231928233120u); // no overflow at the top
    EXPECT_EQ(daypercent(8), 864u);
    EXPECT_EQ(daypercent(7), 0u);
    EXPECT_EQ(daypercent(0), 0u);
    struct Case {
        std::int64_t seconds;
        std::uint64_t days;
    } cases[] = {
        {86400, 1},     {86399, 1}, {86401, 1}, {129599, 1}, {129600, 2}, {172800, 2},
        {3 * 86400, 3}, {43199, 1}, {0, 1},     {-3600, 1},  {1, 1},      {4294967295, 49710},
    };
    for (const Case &c : cases)
        EXPECT_EQ(intervaldays(c.seconds), c.days) << c.seconds;
}

// A night without a sum record: the interval across it counts two days, so the traffic
// of both is not taken for one day's.  The title still counts the rows.
TEST(SumChart, AMissingDayIsNotCountedTwice) {
    ChartDir d;
    // 10 % a day for four days; the record of day 2 is missing.
    const std::uint32_t day = 69120000;
    d.history(std::to_string(day0) + " 0 0\n" + std::to_string(day0 + 86400) + " " +
              std::to_string(day) + " 0\n" + std::to_string(day0 + 3 * 86400 + 7) + " " +
              std::to_string(3 * day) + " " + std::to_string(day) + "\n" +
              std::to_string(day0 + 4 * 86400 - 20) + " " + std::to_string(4 * day) + " " +
              std::to_string(day) + "\n");
    Drawn r = draw(d, 4);
    ASSERT_NE(r.gif->image(), nullptr);
    Reference legend(400, 300);
    legend.text(gdFontMediumBold, 260, 20, "Rx bytes: 10%");
    legend.text(gdFontMediumBold, 260, 35, "Tx bytes: 2%");
    EXPECT_TRUE(r.gif->samewhite(legend.image(), 255, 18, 399, 50));
    EXPECT_EQ(bartop(*r.gif, 60, 120, Red), 288 - 27);
    Reference title(400, 300);
    title.text(gdFontTiny, 10, 0,
               "Morvesa VARL-IP Summary Statistics for 4 days since Mon Jan 05 00:00:10 1998");
    EXPECT_TRUE(r.gif->samewhite(title.image(), 0, 0, 399, 8));
}

TEST(SumChart, BarHeightsAtTenZeroAndAHundredPercent) {
    // 10 % gives h = 27 (y = 261 ... 288); 0 % still 2 pixels (y = 287 ... 288); 100 %
    // reaches y = 10, the height of the 100% tick.
    ChartDir d;
    d.history(sumrows({{0, 0}, {69120000, 0}}));
    Drawn r = draw(d, 2, "on");
    ASSERT_NE(r.gif->image(), nullptr);
    EXPECT_EQ(bartop(*r.gif, 60, 120, Red), 261);
    EXPECT_EQ(bartop(*r.gif, 140, 200, Yellow), 287);
    ChartDir full;
    full.history(sumrows({{0, 0}, {691200000, 0}, {1382400000, 0}}));
    Drawn f = draw(full, 3, "on");
    ASSERT_NE(f.gif->image(), nullptr);
    EXPECT_EQ(bartop(*f.gif, 60, 120, Red), 10);
    EXPECT_EQ(f.gif->at(8, 10), White);
}

TEST(SumChart, TitleAndLegendSquares) {
    ChartDir d;
    d.history(sumrows(std::vector<Counters>(7, {0, 0})));
    Drawn r = draw(d, 7);
    ASSERT_NE(r.gif->image(), nullptr);
    Reference title(400, 300);
    title.text(gdFontTiny, 10, 0,
               "Morvesa VARL-IP Summary Statistics for 7 days since Mon Jan 05 00:00:10 1998");
    EXPECT_TRUE(r.gif->samewhite(title.image(), 0, 0, 399, 8));
    // 9 x 9 squares at (245, 23) red and (245, 38) yellow.
    struct Square {
        int y, colour;
    } squares[] = {{23, Red}, {38, Yellow}};
    for (const Square &s : squares) {
        EXPECT_EQ(r.gif->countcolumn(245, s.y, s.y + 8, s.colour), 9) << s.y;
        EXPECT_EQ(r.gif->countcolumn(253, s.y, s.y + 8, s.colour), 9) << s.y;
        EXPECT_EQ(r.gif->countrow(s.y, 245, 253, s.colour), 9) << s.y;
        EXPECT_EQ(r.gif->countrow(s.y + 8, 245, 253, s.colour), 9) << s.y;
        EXPECT_EQ(r.gif->at(244, s.y), Blue) << s.y;
        EXPECT_EQ(r.gif->at(254, s.y), Blue) << s.y;
        EXPECT_EQ(r.gif->at(245, s.y - 1), Blue) << s.y;
        EXPECT_EQ(r.gif->at(245, s.y + 9), Blue) << s.y;
    }
}

TEST(SumChart, PercentTicksOnlyWithTheGrid) {
    for (const char *hgrid : {"on", "off"}) {
        ChartDir d;
        d.history(sumrows({{0, 0}, {0, 0}}));
        Drawn r = draw(d, 2, hgrid);
        ASSERT_NE(r.gif->image(), nullptr);
        bool on = std::string(hgrid) == "on";
        Reference labels(400, 300);
        for (int k = 0; k < 10; ++k) {
            int y = 10 + 28 * k;
            // A short solid tick from x = 8 to 12 across the axis.
            EXPECT_EQ(r.gif->countrow(y, 8, 12, White), on ? 5 : 1) << hgrid << y;
            EXPECT_EQ(r.gif->at(7, y), Blue) << y;
            EXPECT_EQ(r.gif->at(13, y), Blue) << y;
            if (on) labels.text(gdFontMediumBold, 15, y, std::to_string(100 - 10 * k) + "%");
        }
        EXPECT_TRUE(r.gif->samewhite(labels.image(), 13, 10, 50, 289)) << hgrid;
    }
}

TEST(SumChart, NothingForFewerThanTwoRows) {
    ChartDir d;
    d.history(sumrows({{0, 0}}));
    Page page;
    sumchart(page.file(), d.hist(), "on", 1, 64000,
             {"plovixout.gif", "/images/plovixout.gif", false});
    EXPECT_EQ(page.text(), "");
    EXPECT_FALSE(std::filesystem::exists(d.dir().file("plovixout.gif")));
}

TEST(SumChart, FailuresGetAClearLineInsteadOfTheImage) {
    struct Case {
        const char *outpath;
        bool history;
        const char *page;
    } cases[] = {
        {"missing/plovixout.gif", true, "<p>The chart image cannot be written !</p>"},
        {"adir", true, "<p>The chart image cannot be written !</p>"},
        {"plovixout.gif", false, "<p>The history file cannot be read !</p>"},
    };
    for (const Case &c : cases) {
        ChartDir d;
        std::filesystem::create_directory(d.dir().file("adir"));
        if (c.history) d.history(sumrows({{0, 0}, {69120000, 0}}));
        Page page;
        sumchart(page.file(), d.hist(), "on", 2, 64000,
                 {c.outpath, "/images/plovixout.gif", false});
        EXPECT_EQ(page.text(), c.page) << c.outpath;
        std::size_t files = 0;
        for (const auto &e : std::filesystem::directory_iterator(d.dir().path()))
            files += e.is_regular_file() && e.path().filename() != histname;
        EXPECT_EQ(files, 0u) << c.outpath;
    }
}
