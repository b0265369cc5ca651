// The load chart branch: one red column per delta row of the history file, hour marks
// and percent grid, written as a GIF to outpath; the page gets the image line (or a clear
// line when the image cannot be written).  Called by the request dispatch after the scan.
//
// A column is the Rx or Tx bytes of the row's interval against hitsmax, what the channel
// carries in the interval's own seconds: (bandwidth / 8, truncated) x the seconds between
// the row's marker and the one before it; getbarHeight(hitsmax, 270, bytes), at most 270
// pixels.  Only a first row whose record before it is not known (firsttime negative) is
// measured against ulmaxvalue, qtime seconds of the channel.
//
// A row whose interval is a gap by intervalgap (more than 2 x qtime seconds since the
// record before it, or none at all: the terminal was not polling, or the program clock
// stepped back) gets no column: its x stays background and a yellow mark at the foot of
// the chart (y = 282 ... 288) shows the gap.  The first row's interval reaches back to
// firsttime, the time of the record before it; a negative firsttime (not known) leaves
// the first row a column.  A row whose interval is over by intervalover (its Rx or Tx
// bytes more than bandwidth bit/s carry in its seconds and one more: the device gave a
// counter no traffic explains) is drawn as a gap in both charts; its row stays in the
// history file as the scan wrote it.  hist holds the request's history rows from its
// start (nullptr: none could be opened).
#pragma once
#include <cstdint>
#include <cstdio>

#include "report/gifwrite.h"

void loadchart(std::FILE *out, std::FILE *hist, const char *action, const char *vgrid,
               const char *hgrid, std::uint32_t ulmaxvalue, std::uint32_t totalcount,
               std::int32_t qtime, std::int32_t bandwidth, std::int64_t firsttime,
               const ChartOut &to);
