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
