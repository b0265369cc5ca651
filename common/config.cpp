/*
 * Looks up one setting by scanning the file from its start and stopping at the first match. One
 * lookup works on short pieces and answers in a static buffer; the other joins pieces into whole
 * lines and returns a string of its own. Both match the key anywhere in the text, so a key that is
 * the tail of a longer one also matches there.
 */
#include "common/config.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "common/textline.h"

const char *getconfigvalue(const char *cfgfile, const char *ptparname) {
    static char value[80];
    std::FILE *f = std::fopen(cfgfile, "rb");
    if (f == nullptr) return nullptr;
    const char *found = nullptr;
    {
        // The inner block ends the reader's life before the file under it is closed.
        LineReader reader(f);
        char piece[80];
        while (reader.readpiece(piece, sizeof piece) > 0) {
            char *nl = std::strchr(piece, '\n');
            if (nl != nullptr) *nl = '\0';
            const char *key = std::strstr(piece, ptparname);
            if (key != nullptr) {
                copytext(value, key + std::strlen(ptparname));
                found = value;
                break;
            }
        }
    }
    std::fclose(f);
    return found;
}

std::optional<std::string> getconfigline(const char *cfgfile, const char *key) {
    std::FILE *f = std::fopen(cfgfile, "rb");
    if (f == nullptr) return std::nullopt;
    std::optional<std::string> found;
    {
        LineReader reader(f);
        char piece[4096];
        std::string line;
        bool more = true;
        while (more && !found) {
            line.clear();
            std::size_t n = 0;
            // One line: its pieces up to the one that ends with the line end.
            while ((n = reader.readpiece(piece, sizeof piece)) > 0) {
                // An overlong line is still read to its end, so its tail is not taken for a new
                // line.
                if (line.size() < configlinemax) line.append(piece, n);
                if (piece[n - 1] == '\n') break;
            }
            more = n > 0;
            // Only the end of the file leaves nothing here, since a blank line still holds its
            // line end.
            if (line.empty()) break;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            line = line.substr(0, line.find('\0'));
            if (line.size() > configlinemax) line.resize(configlinemax);
            std::size_t at = line.find(key);
            if (at != std::string::npos) found = line.substr(at + std::strlen(key));
        }
    }
    std::fclose(f);
    return found;
}
