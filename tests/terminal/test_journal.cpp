// The once-a-minute rule of the journal's lines: per line, across restarts of the
// program (the stamps are files), with the count of the lines held back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal/journal.h"
#include "testutil/tempdir.h"

namespace {

TEST(Journal, EachLineAtMostOnceAMinute) {
    TempDir dir;
    std::string d = dir.path() + "/";
    const std::string a = "/dev/ttyUSB0: Port setting error. no such device";
    const std::string b = "/dev/ttyUSB0 9600 8N1, qtime 10, log varlout.dat";
    // Each row is one start of the program (a restart every 10 s) writing a line at time t.
    struct {
        std::int64_t t;
        const std::string &line;
        bool due;
        const char *note; // part of the note after a hold ("" for none)
    } rows[] = {
        {1000, a, true, ""},
        {1000, b, true, ""},  // another line has a stamp of its own
        {1010, a, false, ""}, // held back
        {1020, a, false, ""}, // and again
        {1059, a, false, ""}, // still within the minute
        {1060, a, true, " (3 more times since "},
        {1061, a, false, ""},                   // the minute starts again at the line written
        {1200, b, true, ""},                    // nothing held: no note
        {900, a, true, " (1 more time since "}, // the clock set back holds nothing back
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.t) + " " + r.line);
        std::string note = "x";
        EXPECT_EQ(journaldue(d, r.line, r.t, note), r.due);
        if (*r.note) {
            EXPECT_EQ(note.rfind(r.note, 0), 0u) << note;
        } else {
            EXPECT_EQ(note, "");
        }
    }
}

// Where no stamp can be kept (the log directory is missing), every line goes out.
TEST(Journal, NoStampNoHold) {
    TempDir dir;
    std::string gone = dir.path() + "/missing/";
    std::string note;
    for (std::int64_t t : {1000, 1001, 1002})
        EXPECT_TRUE(journaldue(gone, "line", t, note)) << t;
    EXPECT_FALSE(std::filesystem::exists(gone));
}

} // namespace
