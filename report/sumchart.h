// The summary chart branch: the average daily load in both directions over the summary
// rows of the history file, as two bars and a legend in a GIF at outpath.  Runs only for
// two rows or more; the page gets the image line.  Called by the request dispatch.
#pragma once
#include <cstdint>
#include <cstdio>

void sumchart(std::FILE *out, const char *hgrid, std::uint32_t totalcount, std::int32_t bandwidth,
              const char *outpath, const char *outvirtpath);
