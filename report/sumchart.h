// The summary chart branch: the average daily load in both directions over the summary
// rows of the history file, as two bars and a legend in a GIF at outpath.  Runs only for
// two rows or more; the page gets the image line.  Called by the request dispatch; hist
// holds the request's history rows from its start (nullptr: none could be opened).
//
// The average: the bytes between consecutive rows (by the counter rule) over the days
// they span (intervaldays, common/counter.h), against one hundredth of what the channel
// carries in a day.
#pragma once
#include <cstdint>
#include <cstdio>

#include "report/gifwrite.h"

void sumchart(std::FILE *out, std::FILE *hist, const char *hgrid, std::uint32_t totalcount,
              std::int32_t bandwidth, const ChartOut &to);

// Bytes a day per percent of the channel: (bandwidth / 8) x 86400 / 100 in integer steps
// (6912000 at 64000 bit/s); 0 for a bandwidth under 8 bit/s.
std::uint64_t daypercent(std::int32_t bandwidth);
