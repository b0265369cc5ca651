#include "report/gifcode.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int maxbits = 12;                   // the widest code
constexpr unsigned tablesize = 1u << maxbits; // codes in the table before it is cleared

// Codes packed from the low bit up into bytes, the bytes into sub-blocks of 254 (as gd
// writes them), each behind its length byte.
class CodeOut {
  public:
    explicit CodeOut(std::string &out) : out_(out) {}
    void put(unsigned code, int bits) {
        acc_ |= std::uint64_t(code) << nacc_;
        nacc_ += bits;
        while (nacc_ >= 8) {
            byte(static_cast<unsigned char>(acc_));
            acc_ >>= 8;
            nacc_ -= 8;
        }
    }
    void finish() {
        if (nacc_ > 0) byte(static_cast<unsigned char>(acc_));
        acc_ = 0;
        nacc_ = 0;
        if (n_ > 0) block();
    }

  private:
    void byte(unsigned char b) {
        buf_[n_++] = b;
        if (n_ == 254) block();
    }
    void block() {
        out_ += char(n_);
        out_.append(reinterpret_cast<const char *>(buf_), n_);
        n_ = 0;
    }
    std::string &out_;
    std::uint64_t acc_ = 0;
    int nacc_ = 0;
    unsigned char buf_[254];
    std::size_t n_ = 0;
};

// How many of the n bytes at p are c, from the first on.
std::size_t runof(const unsigned char *p, std::size_t n, unsigned char c) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i all = _mm_set1_epi8(char(c));
    for (; i + 32 <= n; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
        unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, all))) |
                        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, all))) << 16;
        if (same != 0xffffffffu) return i + std::size_t(__builtin_ctz(~same));
    }
#endif
    const std::uint64_t all8 = 0x0101010101010101ull * c;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (std::uint64_t d = w ^ all8) return i + std::size_t(__builtin_ctzll(d)) / 8;
    }
    while (i < n && p[i] == c)
        ++i;
    return i;
}

// The LZW coder with gd's code widths and clearing: a code is written in the width that
// holds every code so far; once the table is full it is cleared (a clear code) and starts
// again.  The table: next_[code * colours + pixel] is the code of that string and one
// pixel more (0: none yet).  A string of one colour c repeated n times is runlen_ n and
// runcol_ c; run_[c * (tablesize + 1) + n] is its code, for n up to runmax_[c] (the
// table holds every shorter run of c as well, as each came in as one pixel more).
class Lzw {
  public:
    Lzw(int initbits, unsigned colours, CodeOut &out)
        : out_(out), colours_(colours), initbits_(initbits), clear_(1u << (initbits - 1)),
          next_(tablesize * colours), runlen_(tablesize), runcol_(tablesize),
          run_(colours * (tablesize + 1)), runmax_(colours) {
        reset();
        put(clear_);
    }

    // Codes the pixels of a row; ent_ is the string read so far and not yet written.
    // False when a pixel is not one of the colours (every pixel is either read here or
    // found equal to one that was).
    bool row(const unsigned char *px, std::size_t n) {
        std::size_t x = 0;
        if (!started_) {
            ent_ = px[0];
            if (ent_ >= colours_) return false;
            x = 1;
            started_ = true;
        }
        while (x < n) {
            const unsigned c = px[x];
            if (c >= colours_) return false;
            if (runcol_[ent_] == c && runlen_[ent_] > 0) {
                // A run of c: as far as the table holds runs of c, in one step.
                std::size_t r = runof(px + x, n - x, static_cast<unsigned char>(c));
                std::size_t m = runlen_[ent_], most = runmax_[c];
                std::size_t to = m + r < most ? m + r : most;
                if (to > m) {
                    ent_ = run_[c * (tablesize + 1) + to];
                    x += to - m;
                    continue;
                }
            }
            if (unsigned code = next_[ent_ * colours_ + c]) {
                ent_ = code;
                ++x;
                continue;
            }
            put(ent_);
            if (free_ < tablesize) {
                add(ent_, c);
            } else {
                reset();
                clearing_ = true;
                put(clear_);
            }
            ent_ = c;
            ++x;
        }
        return true;
    }

    void finish() {
        put(ent_);
        put(clear_ + 1);
        out_.finish();
    }

  private:
    void reset() {
        std::fill(next_.begin(), next_.end(), 0);
        for (unsigned c = 0; c < colours_; ++c) {
            runlen_[c] = 1;
            runcol_[c] = std::uint16_t(c);
            run_[c * (tablesize + 1) + 1] = std::uint16_t(c);
            runmax_[c] = 1;
        }
        free_ = clear_ + 2;
    }
    void add(unsigned prefix, unsigned c) {
        const unsigned code = free_++;
        next_[prefix * colours_ + c] = std::uint16_t(code);
        if (runcol_[prefix] == c && runlen_[prefix] > 0) {
            const unsigned n = runlen_[prefix] + 1u;
            runlen_[code] = std::uint16_t(n);
            runcol_[code] = std::uint16_t(c);
            run_[c * (tablesize + 1) + n] = std::uint16_t(code);
            runmax_[c] = n;
        } else {
            runlen_[code] = 0;
        }
    }
    // Writes a code; then widens the codes when the next one would not fit, or goes back
    // to the first width after a clear code.
    void put(unsigned code) {
        out_.put(code, nbits_);
        if (clearing_) {
            nbits_ = initbits_;
            maxcode_ = (1u << nbits_) - 1;
            clearing_ = false;
        } else if (free_ > maxcode_) {
            ++nbits_;
            maxcode_ = nbits_ == maxbits ? tablesize : (1u << nbits_) - 1;
        }
    }

    CodeOut &out_;
    const unsigned colours_;
    const int initbits_;
    const unsigned clear_;
    int nbits_ = initbits_;
    unsigned maxcode_ = (1u << initbits_) - 1;
    unsigned free_ = 0;
    bool clearing_ = false;
    bool started_ = false;
    unsigned ent_ = 0;
    std::vector<std::uint16_t> next_, runlen_, runcol_, run_;
    std::vector<std::size_t> runmax_;
};

void putword(std::string &out, int v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

} // namespace

bool gifencode(gdImagePtr im, std::string &out) {
    if (im == nullptr || im->trueColor || im->transparent >= 0 || im->interlace) return false;
    const int w = im->sx, h = im->sy;
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || im->colorsTotal > 16) return false;
    int bits = 1;
    while ((1 << bits) < im->colorsTotal)
        ++bits;
    const unsigned colours = 1u << bits;

    std::string gif = "GIF87a";
    putword(gif, w);
    putword(gif, h);
    gif += char(0x80 | ((bits - 1) << 4) | (bits - 1)); // a global table of 2^bits colours
    gif += char(0);                                     // background colour
    gif += char(0);                                     // no aspect ratio
    for (unsigned i = 0; i < colours; ++i) {
        gif += char(im->red[i]);
        gif += char(im->green[i]);
        gif += char(im->blue[i]);
    }
    gif += ',';
    putword(gif, 0);
    putword(gif, 0);
    putword(gif, w);
    putword(gif, h);
    gif += char(0); // no local table, not interlaced
    const int initbits = bits <= 1 ? 2 : bits;
    gif += char(initbits);
    {
        CodeOut codes(gif);
        auto lzw = std::make_unique<Lzw>(initbits + 1, colours, codes);
        for (int y = 0; y < h; ++y)
            if (!lzw->row(im->pixels[y], std::size_t(w))) return false;
        lzw->finish();
    }
    gif += char(0); // the end of the image data
    gif += ';';
    out = std::move(gif);
    return true;
}
