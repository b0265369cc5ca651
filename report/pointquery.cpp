#include "report/pointquery.h"

// Placeholder until the query is answered: the page gets no counters.
void pointquery(std::FILE *, const char *, std::uint32_t) {}
