// A list of entries with the same fields, as the polls and the totals give them, written
// either as JSON or as CSV from the same cells, so the two forms hold the same values.
// Each cell is the JSON text of its value: a number, a string (apijson's escaping), true,
// false or null.  JSON: an array of objects, the fields in their order.  CSV (RFC 4180):
// a header line of the field names, then one line per entry; null is an empty field, a
// string goes without its JSON quotes and escapes (in CSV quotes when it holds a comma, a
// quote or a line end); every line ends with CR LF.  Used by the views (apiviews, totals).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct Table {
    std::vector<const char *> fields;
    std::vector<std::string> cells; // row after row, fields.size() cells each

    std::size_t rows() const { return fields.empty() ? 0 : cells.size() / fields.size(); }
};

// The entries as a JSON array, appended to o.
void tablejson(std::string &o, const Table &t);

// The entries as CSV.
std::string tablecsv(const Table &t);
