// Test helper: the whole records of a log file by the readers' own rule (RecordReader),
// for tests that look at what a terminal logged.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/pollrecord.h"

inline std::vector<PollRecord> wholerecords(const std::string &path) {
    std::vector<PollRecord> out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    auto reader = std::make_unique<RecordReader>(f);
    PollRecord r;
    while (reader->next(r))
        out.push_back(r);
    std::fclose(f);
    return out;
}
