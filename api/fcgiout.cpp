/*
 * Passes stream output straight to libfcgi calls and turns their results into what std::streambuf
 * expects.
 */
#include "api/fcgiout.h"

#include <fcgiapp.h>

FcgiOut::int_type FcgiOut::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return FCGX_PutChar(traits_type::to_char_type(c), out_) == EOF ? traits_type::eof() : c;
}

std::streamsize FcgiOut::xsputn(const char *s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        // Pieces stop at 1 MiB because FCGX_PutStr takes its length as an int, which is narrower
        // than a streamsize can be.
        const int piece = n - done > (1 << 20) ? (1 << 20) : int(n - done);
        const int put = FCGX_PutStr(s + done, piece, out_);
        if (put <= 0) break;
        done += put;
    }
    return done;
}

int FcgiOut::sync() {
    return FCGX_FFlush(out_) == 0 ? 0 : -1;
}
