// The report's page function called again and again in one process, as a FastCGI server
// would call it: each call answers from fresh state and gives up the history lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "plovixpage.h"
#include "report/plovshow.h"
#include "testutil/logfixture.h"
#include "testutil/tempdir.h"

namespace {

using namespace plovixpage;

// plovshow answers one request per call in the same process, each from fresh state.
TEST(Plovshow, EveryCallStartsAfresh) {
    TempDir dir;
    dir.write("sumout.dat", makesumfile(days(4)));
    dir.write("varlout.dat", makelog(polls({10, 20, 40})));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    auto call = [](const char *query) {
        char *buf = nullptr;
        std::size_t len = 0;
        std::FILE *out = open_memstream(&buf, &len);
        plovshow(out, query);
        std::fclose(out);
        std::string page(buf, len);
        std::free(buf);
        return page;
    };
    std::string first = call("action=sumtotalload&days=3&dates=&logfile=x&hgrid=");
    std::string second = call("action=totalload");
    std::string third = call(nullptr);
    EXPECT_EQ(chdir(old), 0);

    EXPECT_EQ(first.substr(0, head.size()), head);
    EXPECT_NE(first.find("for 3 days since"), std::string::npos) << first;
    EXPECT_EQ(second, head + logline("varlout.dat") + tail);
    EXPECT_EQ(third.substr(0, head.size() + logline("varlout.dat").size()),
              head + logline("varlout.dat"));
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915148921 20 10 120 10\n"
                                                      "915149042 40 20 140 20\n");
    // The lock is given up at the end of each call.
    int fd = open(dir.file("histout.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

} // namespace
