// Test helper: a test run inside a temporary working directory, as the report programs
// run in theirs (they read plovix.cfg from it); the old working directory is back when
// the object goes.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "testutil/tempdir.h"

class InDir {
  public:
    InDir() {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~InDir() { (void)!chdir(old_.c_str()); }
    InDir(const InDir &) = delete;
    InDir &operator=(const InDir &) = delete;
    TempDir dir;

  private:
    std::string old_;
};
