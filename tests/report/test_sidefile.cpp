// The report's files that requests at the same time share by name (history file, chart):
// each request's own copy beside the fixed name, renamed over it when complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "report/sidefile.h"
#include "testutil/tempdir.h"

namespace {

std::vector<std::string> names(const TempDir &dir) {
    std::vector<std::string> n;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

std::string readback(std::FILE *f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += char(c);
    return s;
}

// Two requests one after the other while the first still reads: the fixed name ends with
// the second one's file, and the first reads its own rows to the end.
TEST(SideFile, EachCopyKeepsItsOwnRowsAfterTheNextOneIsRenamedOverTheName) {
    TempDir dir;
    const std::string name = dir.file("histout.dat");
    dir.write("histout.dat", "an older request's rows\n");
    SideFile first, second;
    ASSERT_TRUE(first.create(name.c_str()));
    std::fputs("first\n", first.file());
    // Until it is published the fixed name is untouched.
    EXPECT_EQ(TempDir::read(name), "an older request's rows\n");
    ASSERT_TRUE(first.publish());
    EXPECT_EQ(TempDir::read(name), "first\n");
    ASSERT_TRUE(second.create(name.c_str()));
    std::fputs("second\n", second.file());
    ASSERT_TRUE(second.publish());
    EXPECT_EQ(TempDir::read(name), "second\n");
    EXPECT_EQ(readback(first.file()), "first\n");
    EXPECT_EQ(readback(second.file()), "second\n");
    EXPECT_EQ(names(dir), std::vector<std::string>{"histout.dat"});
}

TEST(SideFile, FailuresLeaveTheFixedNameAsItWasAndNoCopy) {
    struct Case {
        const char *what;
        std::string path;   // inside the directory
        bool created;       // create succeeds
        bool publishes;     // publish succeeds
        bool publishcalled; // the writer gets to publish
    } cases[] = {
        {"a missing directory", "missing/histout.dat", false, false, true},
        {"the fixed name is a directory", "adir", true, false, true},
        {"given up before it was complete", "histout.dat", true, false, false},
        {"no name", "", false, false, true},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::filesystem::create_directories(dir.file("adir/keep"));
        dir.write("histout.dat", "kept\n");
        const std::string path = c.path.empty() ? "" : dir.file(c.path);
        {
            SideFile f;
            EXPECT_EQ(f.create(path.c_str()), c.created) << c.what;
            EXPECT_EQ(f.file() != nullptr, c.created) << c.what;
            if (f.file() != nullptr) std::fputs("new\n", f.file());
            if (c.publishcalled) {
                EXPECT_EQ(f.publish(), c.publishes) << c.what;
            }
        }
        EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "kept\n") << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("adir/keep"))) << c.what;
        EXPECT_EQ(names(dir), (std::vector<std::string>{"adir", "histout.dat"})) << c.what;
    }
}

// A link at the fixed name is written through: the file it names is replaced, the link
// stays; and the file gets the mode a plain fopen would give it, for the web server.
TEST(SideFile, ALinkIsWrittenThroughAndTheModeFollowsTheUmask) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("images"));
    dir.write("images/plovixout.gif", "old");
    std::filesystem::create_symlink(dir.file("images/plovixout.gif"), dir.file("plovixout.gif"));
    mode_t old = umask(027);
    SideFile f;
    ASSERT_TRUE(f.create(dir.file("plovixout.gif").c_str()));
    std::fputs("new", f.file());
    ASSERT_TRUE(f.publish());
    umask(old);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("plovixout.gif")));
    EXPECT_EQ(TempDir::read(dir.file("images/plovixout.gif")), "new");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("images/plovixout.gif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"images", "plovixout.gif"}));
}

} // namespace
