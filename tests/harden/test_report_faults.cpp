// The report under faults of its surroundings: a history file or an image that cannot be
// written, a log that cannot be read, a log that grows while it is scanned, a huge log
// with binary bytes and an over-long line, a disk that fills up.  Each case shows that
// the page is complete and says what went wrong, and that no file is lost or damaged.
#include <gd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/tempdir.h"

using namespace harden;

namespace {

const char *histbad = "<p>The history file cannot be written !</p>";
const char *imagebad = "<p>The chart image cannot be written !</p>";
const char *denied = "<p>Access denided !</p>";

// A report installation: www/ is the CGI's working directory with plovix.cfg, logs/
// holds the statistics log, the sum file and the daily logs.
struct Site {
    TempDir root;
    std::string www = root.file("www"), logs = root.file("logs");
    Site(const std::string &extra = "") {
        std::filesystem::create_directories(www);
        std::filesystem::create_directories(logs);
        config(extra);
    }
    void config(const std::string &extra) {
        std::ofstream(www + "/plovix.cfg", std::ios::binary)
            << "logpath=" << logs << "/\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\n"
            << extra;
    }
    std::string log(const std::string &name = "varlout.dat") const { return logs + "/" + name; }
    void write(const std::string &path, const std::string &content) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }
};

bool gifdecodes(const std::string &path, int *w = nullptr, int *h = nullptr) {
    std::string gif = slurp(path);
    if (gif.empty()) return false;
    gdImagePtr im = gdImageCreateFromGifPtr(int(gif.size()), gif.data());
    if (im == nullptr) return false;
    if (w) *w = gdImageSX(im);
    if (h) *h = gdImageSY(im);
    gdImageDestroy(im);
    return true;
}

std::vector<Rec> steadyrecs(std::uint32_t n) {
    std::vector<Rec> v;
    for (std::uint32_t i = 0; i < n; ++i)
        v.push_back(steady(i));
    return v;
}

// Summary records: one a day.
std::string sumfile(std::uint32_t days) {
    std::string s;
    for (std::uint32_t d = 0; d < days; ++d) {
        s +=
            prompt + record({915148810u + 86400u * d, 1000u + 6912000u * d, 2000u + 13824000u * d});
        s += "\r\n";
    }
    return s;
}

#define NEED_PLOVIX()                                                                              \
    do {                                                                                           \
        if (!built("plovix")) GTEST_SKIP() << "plovix is not built yet";                           \
    } while (0)

} // namespace

// The history file cannot be made: a directory holds its name, or the working
// directory is closed to the CGI's user.  The page says so, no chart is drawn from a
// stale history, and the log is untouched.
TEST(ReportFaults, HistoryFileCannotBeWritten) {
    NEED_PLOVIX();
    struct Case {
        const char *name;
        bool asnobody;
    } cases[] = {{"histout.dat is a directory", false}, {"working directory read-only", true}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asnobody && !canbenobody()) {
            std::fprintf(stderr, "skipped '%s': cannot run as nobody\n", c.name);
            continue;
        }
        Site site;
        std::string log = logof(steadyrecs(5));
        site.write(site.log(), log);
        if (c.asnobody) {
            openfornobody(site.root.path(), false);
            openfornobody(site.logs, false);
            openfornobody(site.www, false);
        } else {
            std::filesystem::create_directories(site.www + "/histout.dat/keep");
        }
        for (const char *action :
             {"rxloaddyn", "totalload&time=00:10", "sumtotalload&days=3&dates="}) {
            SCOPED_TRACE(action);
            Result r = cgi(site.www, std::string("action=") + action + "&activelog=", c.asnobody);
            ASSERT_FALSE(r.timedout);
            EXPECT_EQ(pagefault(r.out), "");
            EXPECT_EQ(r.err, "");
            if (contains(action, "sumtotalload")) {
                // No sum file here: the page may stop at "Access denided" first.
                EXPECT_TRUE(contains(r.out, histbad) || contains(r.out, denied)) << r.out;
            } else {
                EXPECT_TRUE(contains(r.out, histbad)) << r.out;
            }
            EXPECT_EQ(imagesrc(r.out), "");
            EXPECT_FALSE(contains(r.out, "Summary Statistics:<br>"));
        }
        EXPECT_EQ(slurp(site.log()), log);
        EXPECT_FALSE(std::filesystem::exists(site.www + "/plovixout.gif"));
    }
}

// The chart image cannot be written: its directory is closed to the CGI's user, its name
// is a directory, or its directory does not exist.  The page says so instead of showing
// an image line, and an older image that was there is kept whole.
TEST(ReportFaults, ImageCannotBeWritten) {
    NEED_PLOVIX();
    struct Case {
        const char *name;
        const char *outpath; // relative to the site root
        bool asnobody;
    } cases[] = {{"image directory read-only", "img/plovixout.gif", true},
                 {"image name is a directory", "img", false},
                 {"image directory missing", "none/plovixout.gif", false}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asnobody && !canbenobody()) {
            std::fprintf(stderr, "skipped '%s': cannot run as nobody\n", c.name);
            continue;
        }
        Site site;
        std::string outpath = site.root.file(c.outpath);
        site.config("outpath=" + outpath + "\r\n");
        std::filesystem::create_directories(site.root.file("img"));
        std::string old = "GIF89a old picture";
        if (c.asnobody) site.write(outpath, old);
        site.write(site.log(), logof(steadyrecs(5)));
        site.write(site.log("sumout.dat"), sumfile(4));
        if (c.asnobody) {
            openfornobody(site.root.path(), false);
            openfornobody(site.logs, false);
            openfornobody(site.www, true);
            openfornobody(site.root.file("img"), false);
        }
        for (const char *action : {"rxloaddyn", "txloaddyn", "sumtotalload&days=3&dates="}) {
            SCOPED_TRACE(action);
            Result r = cgi(site.www, std::string("action=") + action + "&activelog=", c.asnobody);
            ASSERT_FALSE(r.timedout);
            EXPECT_EQ(pagefault(r.out), "");
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(contains(r.out, imagebad)) << r.out;
            EXPECT_EQ(imagesrc(r.out), "");
        }
        if (c.asnobody) {
            EXPECT_EQ(slurp(outpath), old);
        }
        EXPECT_TRUE(std::filesystem::is_directory(site.root.file("img")));
        for (auto &e : std::filesystem::directory_iterator(site.root.file("img")))
            EXPECT_EQ(e.path().filename(), "plovixout.gif") << "left behind: " << e.path();
    }
}

// A log that is a directory or that the CGI's user may not read: "Access denided !" and
// nothing else, whether it is the active log, a daily log or the sum file.
TEST(ReportFaults, LogCannotBeRead) {
    NEED_PLOVIX();
    struct Case {
        const char *name;
        const char *file;
        const char *query;
        bool directory;
    } cases[] = {
        {"active log is a directory", "varlout.dat", "action=rxloaddyn&activelog=", true},
        {"daily log is a directory", "05 11999.log", "action=rxloaddyn&logfile=05+11999.log", true},
        {"sum file is a directory", "sumout.dat", "action=sumtotalload&days=3&dates=", true},
        {"active log unreadable", "varlout.dat", "action=txloaddyn", false},
        {"daily log unreadable", "05 11999.log", "action=totalload&logfile=05%2011999.log", false},
        {"sum file unreadable", "sumout.dat", "action=sumtotalload&days=3&dates=", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.directory && !canbenobody()) {
            std::fprintf(stderr, "skipped '%s': cannot run as nobody\n", c.name);
            continue;
        }
        Site site;
        std::string path = site.log(c.file);
        std::string content = contains(c.file, "sum") ? sumfile(4) : logof(steadyrecs(5));
        if (c.directory) {
            std::filesystem::create_directories(path + "/inner");
        } else {
            site.write(path, content);
            openfornobody(site.root.path(), false);
            openfornobody(site.logs, false);
            openfornobody(site.www, true);
            chmod(path.c_str(), 0600);
        }
        Result r = cgi(site.www, c.query, !c.directory);
        ASSERT_FALSE(r.timedout);
        EXPECT_EQ(pagefault(r.out), "");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(contains(r.out, denied)) << r.out;
        EXPECT_EQ(imagesrc(r.out), "");
        if (!c.directory) {
            EXPECT_EQ(slurp(path), content);
        }
    }
}

// A writer appends poll records as fast as it can, in pieces of any size (as the
// terminal's 512-byte buffer reaches the disk), while 200 requests scan the same log.
// Every page is complete, and every history row is exactly the row of a whole record:
// a record still being written is left out, never read half.
TEST(ReportFaults, LogGrowsWhileScanned) {
    NEED_PLOVIX();
    Site site;
    std::string path = site.log();
    site.write(path, prompt);
    std::atomic<int> started{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> written{0};
    struct Joiner {
        std::atomic<bool> &stop;
        std::thread &t;
        ~Joiner() {
            stop = true;
            if (t.joinable()) t.join();
        }
    };
    std::thread writer([&] {
        std::mt19937 rng(8);
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        std::string pending;
        std::uint32_t next = 0;
        std::size_t total = 0;
        while (!stop) {
            // A bounded burst per request keeps the log and the scans small.
            if (total > std::size_t(started + 1) * 12000) {
                std::this_thread::yield();
                continue;
            }
            if (pending.size() < 600) pending += record(steady(next++));
            std::size_t n = 1 + rng() % 600;
            if (n > pending.size()) n = pending.size();
            ssize_t k = ::write(fd, pending.data(), n);
            if (k > 0) {
                pending.erase(0, std::size_t(k));
                total += std::size_t(k);
            }
            written = next;
        }
        close(fd);
    });
    Joiner joiner{stop, writer};
    const char *actions[] = {"action=rxloaddyn&activelog=", "action=txloaddyn&vgrid=on&hgrid=on",
                             "action=totalload&time=00:20"};
    std::size_t lastrows = 0;
    for (int i = 0; i < 200; ++i) {
        started = i;
        Result r = cgi(site.www, actions[i % 3]);
        ASSERT_FALSE(r.timedout);
        ASSERT_EQ(pagefault(r.out), "") << "request " << i;
        ASSERT_EQ(r.err, "");
        std::vector<std::string> rows = lines(slurp(site.www + "/histout.dat"));
        if (rows.empty()) continue; // fewer than two whole records so far
        ASSERT_GE(rows.size(), lastrows) << "request " << i;
        lastrows = rows.size();
        for (std::size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k], steadyrow(std::uint32_t(k + 1))) << "request " << i << " row " << k;
        if (i % 3 != 2) {
            int w = 0;
            ASSERT_TRUE(gifdecodes(site.www + "/plovixout.gif", &w)) << "request " << i;
            EXPECT_EQ(w, std::max<int>(350, int(rows.size()) + 30));
        }
    }
    EXPECT_GT(lastrows, 100u);
}

// A 50 MB log: runs of binary bytes (NUL, 0xFF, lone CRs, ESC) between poll records and
// a single line of 1 MB.  The scan takes every whole record and nothing from the noise.
TEST(ReportFaults, HugeLogWithBinaryAndLongLine) {
    NEED_PLOVIX();
    Site site;
    std::mt19937 rng(50);
    std::string noise;
    const std::uint32_t records = 3000;
    std::string log;
    log.reserve(52u << 20);
    log += prompt;
    for (std::uint32_t i = 0; i < records; ++i) {
        log += record(steady(i));
        // Noise between records: no '=' and no line without its end before the next marker.
        std::size_t n = (i == records / 2) ? (1u << 20) : 16000 + rng() % 2000;
        for (std::size_t k = 0; k < n; ++k) {
            char c = char(rng() & 0xFF);
            if (c == '=' || (i == records / 2 && (c == '\n' || c == '\r'))) c = 'x';
            log += c;
        }
        log += "\r\n";
        log += prompt;
    }
    ASSERT_GT(log.size(), 50u << 20);
    site.write(site.log(), log);
    for (const char *q :
         {"action=totalload&time=00:02&activelog=", "action=rxloaddyn&activelog="}) {
        SCOPED_TRACE(q);
        Result r = cgi(site.www, q);
        ASSERT_FALSE(r.timedout);
        EXPECT_EQ(pagefault(r.out), "");
        EXPECT_EQ(r.err, "");
        std::vector<std::string> rows = lines(slurp(site.www + "/histout.dat"));
        ASSERT_EQ(rows.size(), records - 1);
        for (std::size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k], steadyrow(std::uint32_t(k + 1))) << "row " << k;
    }
    int w = 0;
    EXPECT_TRUE(gifdecodes(site.www + "/plovixout.gif", &w));
    EXPECT_EQ(w, int(records - 1 + 30));
}

// The disk of the working directory fills up while the history file or the image is
// written (a small tmpfs).  The page is complete and says which file could not be
// written; a chart is shown only when its image is whole, and an older image is never
// replaced by a broken one.
TEST(ReportFaults, DiskFull) {
    NEED_PLOVIX();
    Site site;
    std::string disk = site.root.file("disk");
    std::filesystem::create_directories(disk);
    SmallDisk smalldisk(disk, "size=64k");
    if (!smalldisk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << smalldisk.error();
    std::string www = disk + "/www";
    std::filesystem::create_directories(www);
    std::filesystem::copy_file(site.www + "/plovix.cfg", www + "/plovix.cfg");
    // 3000 records make a history of about 140 KB: more than the disk holds.
    site.write(site.log(), logof(steadyrecs(3000)));
    Result r = cgi(www, "action=rxloaddyn&activelog=");
    ASSERT_FALSE(r.timedout);
    EXPECT_EQ(pagefault(r.out), "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, histbad)) << r.out;
    EXPECT_EQ(imagesrc(r.out), "");

    // 300 records fit as history (about 14 KB).  With that history and an image on the
    // disk, the rest is filled: the next request can write its history again in the
    // space the old one frees, but finds no room for a new image.
    site.write(site.log(), logof(steadyrecs(300)));
    Result ok = cgi(www, "action=rxloaddyn&activelog=");
    ASSERT_EQ(pagefault(ok.out), "");
    ASSERT_NE(imagesrc(ok.out), "") << ok.out;
    std::string before = slurp(www + "/plovixout.gif");
    ASSERT_TRUE(gifdecodes(www + "/plovixout.gif"));
    {
        int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        std::string block(512, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    Result full = cgi(www, "action=txloaddyn&activelog=&vgrid=on&hgrid=on");
    ASSERT_FALSE(full.timedout);
    EXPECT_EQ(pagefault(full.out), "");
    EXPECT_EQ(full.err, "");
    EXPECT_TRUE(contains(full.out, histbad) || contains(full.out, imagebad)) << full.out;
    EXPECT_EQ(imagesrc(full.out), "");
    EXPECT_EQ(slurp(www + "/plovixout.gif"), before);
    for (auto &e : std::filesystem::directory_iterator(www)) {
        std::string n = e.path().filename();
        EXPECT_TRUE(n == "plovix.cfg" || n == "histout.dat" || n == "plovixout.gif" ||
                    n.find("lock") != std::string::npos)
            << "left behind: " << n;
    }
}
