// The JSON writer of the interface: values appended to an answer text as they are made,
// with no tree in between.  Strings are escaped so that the text is plain ASCII JSON
// whatever bytes a log or a settings file holds; a share is a percentage with two
// decimals or null.  Called by the views (apiviews) and the answers (apianswer).
#pragma once
#include <cstdint>
#include <string>

#include "api/apilog.h"

// s as a JSON string: '"' and '\' escaped, every byte outside 0x20-0x7e as \u00hh.
void jsonstring(std::string &o, const std::string &s);

// The comma before an item of an object or an array, unless it is the first.
void jsonitem(std::string &o);

// "key": (after the comma it needs).
void jsonkey(std::string &o, const char *key);

void jsonint(std::string &o, std::int64_t v);

// pct as "%.2f" would write it, or null when has is false (or it cannot be written).
void jsonpct(std::string &o, bool has, double pct);

void jsonbool(std::string &o, bool v);

// {"time":unix,"marker":raw} of a record, or null.
void jsontime(std::string &o, const ApiRecord *r);
