// The history file: the rows the log scan writes and the chart and query branches read.
// Delta rows "%u %u %u %u %u\n" (time, Rx counter, Rx bytes, Tx counter, Tx bytes) or
// summary rows "%u %u %u\n" (time, Rx counter, Tx counter); always in the working
// directory under this fixed name.
#pragma once

inline constexpr const char *histname = "histout.dat";
