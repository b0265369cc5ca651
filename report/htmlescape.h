// HTML escaping of the texts the page shows that come from the query or the settings
// (the scan path, image addresses): & < > " ' become entities, everything else is kept.
#pragma once
#include <cstdio>

// Writes text to out with & < > " ' escaped.
void putescaped(std::FILE *out, const char *text);
