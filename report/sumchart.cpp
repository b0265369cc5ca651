#include "report/sumchart.h"

// Placeholder until the chart is drawn: the page simply gets no image.
void sumchart(std::FILE *, const char *, std::uint32_t, std::int32_t, const char *, const char *) {}
