// The point query branch: the counters of the first delta row of the history file whose
// time of day lies within 180 seconds of the asked time, printed as text into the page.
// hist holds the request's history rows from its start (nullptr: none could be opened).
#pragma once
#include <cstdint>
#include <cstdio>

void pointquery(std::FILE *out, std::FILE *hist, const char *time, std::uint32_t totalcount);
