// The load chart branch: one red column per delta row of the history file (the Rx or Tx
// bytes of the interval against ulmaxvalue), hour marks and percent grid, written as a
// GIF to outpath; the page gets the image line (or a clear line when the image cannot
// be written).  Called by the request dispatch after the scan.
#pragma once
#include <cstdint>
#include <cstdio>

void loadchart(std::FILE *out, const char *action, const char *vgrid, const char *hgrid,
               std::uint32_t ulmaxvalue, std::uint32_t totalcount, const char *outpath,
               const char *outvirtpath);
