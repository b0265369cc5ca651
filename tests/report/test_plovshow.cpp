// The report's page function called again and again in one process, as a FastCGI server
// would call it: each call answers from fresh state and leaves no copy of its files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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
    // At a time of day with no row (the log's polls are just after midnight).
    std::string second = call("action=totalload&time=12:00");
    std::string third = call(nullptr);
    EXPECT_EQ(chdir(old), 0);

    EXPECT_EQ(first.substr(0, head.size()), head);
    EXPECT_NE(first.find("for 3 days since"), std::string::npos) << first;
    EXPECT_EQ(second, head + logline("varlout.dat") + tail);
    EXPECT_EQ(third.substr(0, head.size() + logline("varlout.dat").size()),
              head + logline("varlout.dat"));
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915148921 20 10 120 10\n"
                                                      "915149042 40 20 140 20\n");
    // Each call's own copy of the history file became histout.dat; none is left over.
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"histout.dat", "plovixout.gif", "sumout.dat",
                                               "varlout.dat"}));
}

} // namespace
