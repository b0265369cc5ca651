#include "terminal/keyread.h"

#include "terminal/console.h"

std::string keysequencetail(Console &con, int waitms) {
    std::string tail;
    KeySequence seq;
    seq.start();
    for (;;) {
        int key = con.getkeywithin(waitms);
        if (key < 0) return tail; // a sequence broken off is passed on as far as it came
        tail += char(key);
        if (seq.take(static_cast<unsigned char>(key))) return tail;
    }
}
