/*
 * Writes one table as JSON or CSV from cells that already hold JSON text. The JSON form copies
 * them unchanged, while the CSV form first takes a string's quotes and escapes off and then
 * applies its own quoting. Both find a cell at row times field count plus field, so with 9 fields
 * row 2, field 3 is cell 21.
 */
#include "api/apitable.h"

#include "common/numconv.h"

namespace {

// The text of a JSON string cell (the escapes apijson writes: \" \\ \u00hh).
std::string unquote(const std::string &cell) {
    std::string s;
    for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
        char c = cell[i];
        if (c == '\\' && i + 2 < cell.size()) {
            char e = cell[++i];
            if (e == 'u' && i + 4 < cell.size()) {
                int hi = hexdigit(cell[i + 3]), lo = hexdigit(cell[i + 4]);
                s += char((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
                i += 4;
            } else {
                s += e;
            }
        } else {
            s += c;
        }
    }
    return s;
}

void csvfield(std::string &o, const std::string &cell) {
    // A string whose text is null still has its quotes here, so it is not taken for a missing
    // value.
    if (cell == "null") return;
    if (cell.empty() || cell.front() != '"') {
        o += cell;
        return;
    }
    std::string text = unquote(cell);
    // Decided on the unescaped text, as an escape may stand for a line end; a,"b is written as
    // "a,""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        o += text;
        return;
    }
    o += '"';
    for (char c : text) {
        if (c == '"') o += '"';
        o += c;
    }
    o += '"';
}

} // namespace

void tablejson(std::string &o, const Table &t) {
    const std::size_t n = t.fields.size();
    o += '[';
    for (std::size_t r = 0; r < t.rows(); ++r) {
        if (r > 0) o += ',';
        o += '{';
        for (std::size_t f = 0; f < n; ++f) {
            if (f > 0) o += ',';
            o += '"';
            o += t.fields[f];
            o += "\":";
            o += t.cells[r * n + f];
        }
        o += '}';
    }
    o += ']';
}

std::string tablecsv(const Table &t) {
    std::string o;
    const std::size_t n = t.fields.size();
    for (std::size_t f = 0; f < n; ++f) {
        if (f > 0) o += ',';
        o += t.fields[f];
    }
    o += "\r\n";
    for (std::size_t r = 0; r < t.rows(); ++r) {
        for (std::size_t f = 0; f < n; ++f) {
            if (f > 0) o += ',';
            csvfield(o, t.cells[r * n + f]);
        }
        o += "\r\n";
    }
    return o;
}
