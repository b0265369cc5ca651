// Query decoding and parameter picking of the report's CGI request.
// getnormpar turns the raw QUERY_STRING into the decoded query ("+" to space, "%xx" to
// one character); getquery picks the value of one "name=" out of the decoded query.
// Both keep their result in a 1024-byte buffer of their own that the next call
// overwrites; nothing is read or written past a buffer, whatever the input.  The value of
// a hexadecimal digit is the shared hexdigit (common/numconv.h).
#pragma once

// Decodes the raw query ptpar (nullptr is the empty query), cut to 1023 characters, into
// the static buffer normpar and returns it.  A "%" takes the up to two characters behind
// it (never past the end) and stores the value of their leading hexadecimal digits; a
// decoded zero character ends the text.
const char *getnormpar(const char *ptpar);

// The value behind the first occurrence of ptname (which includes its "=") anywhere in
// the decoded query ptquery.  The value ends at "&", a newline or the end of the text,
// and also at a space unless keepspaces is true.  A name that does not occur gives "".
const char *getquery(const char *ptquery, const char *ptname, bool keepspaces = false);
