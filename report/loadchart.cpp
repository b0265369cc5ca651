#include "report/loadchart.h"

// Placeholder until the chart is drawn: the page simply gets no image.
void loadchart(std::FILE *, const char *, const char *, const char *, std::uint32_t,
               std::uint32_t, const char *, const char *) {}
