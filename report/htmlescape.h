// HTML escaping of the texts the page shows that come from the query or the settings
// (the scan path, image addresses): & < > " ' become entities, everything else is kept.
#pragma once
#include <cstddef>
#include <cstdio>

// Writes text to out with & < > " ' escaped.
void putescaped(std::FILE *out, const char *text);

// Escapes src into dst (capacity cap >= 1); an entity that does not fit whole is left
// out together with the rest of the text.  Returns dst.
char *htmlescape(char *dst, std::size_t cap, const char *src);
