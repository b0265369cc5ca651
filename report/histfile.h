// The history file: the rows the log scan writes and the chart and query branches read.
// Delta rows "%u %u %u %u %u\n" (time, Rx counter, Rx bytes, Tx counter, Tx bytes) or
// summary rows "%u %u %u\n" (time, Rx counter, Tx counter); in the working directory
// under this fixed name.  Each request writes its own copy beside it (SideFile), renames
// it over the fixed name after the scan and reads its rows back from that copy, so
// requests at the same time neither wait for each other nor read each other's rows.
#pragma once

inline constexpr const char *histname = "histout.dat";
