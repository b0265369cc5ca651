// The query string of the JSON interface: "name=value" pairs joined by "&", with "+" for a
// space and "%hh" escapes.  Decoded values are plain text; a value that decodes to a NUL
// byte or holds a broken escape makes the whole query bad, so nothing behind it can slip
// a different name past the checks.  Names that the interface does not know are passed
// over.  Called once per request by apirequest.
#pragma once
#include <map>
#include <string>

struct ApiQuery {
    std::map<std::string, std::string> values; // the first value of each name
    std::string error;                         // why the query is bad, "" when it is good

    bool has(const std::string &name) const { return values.count(name) != 0; }
    // The value of name, or fallback when the query does not hold it.
    std::string get(const std::string &name, const std::string &fallback) const;
};

ApiQuery parseapiquery(const char *query);
