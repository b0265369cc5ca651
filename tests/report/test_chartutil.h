// Test helpers for the chart branches: a working directory with a history file, a page
// captured in memory, and the written GIF read back with gd so that tests look at the
// picture a browser would show.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gd.h>
#include <unistd.h>

#include "report/gifwrite.h"
#include "report/histfile.h"
#include "testutil/gifsame.h"
#include "testutil/tempdir.h"

// Every chart that a test of the program draws: its GIF decodes to the colour table and
// pixels of gd's own GIF of the same image.
inline void samegifasgd(gdImagePtr im, const std::string &gif) {
    std::string why = gifdiffers(im, gif);
    if (!why.empty()) ADD_FAILURE() << "the chart's GIF is not gd's: " << why;
}
inline const bool chartgifswatched = (watchgifs(samegifasgd), true);

// Palette indexes in allocation order.
enum ChartColour { Blue = 0, White = 1, Red = 2, Yellow = 3 };

// A temporary working directory for one test; the process works in it until the end.
class ChartDir {
  public:
    ChartDir() {
        char *cwd = getcwd(nullptr, 0);
        saved_ = cwd ? cwd : "/";
        std::free(cwd);
        EXPECT_EQ(chdir(dir_.path().c_str()), 0);
    }
    ~ChartDir() {
        if (hist_ != nullptr) std::fclose(hist_);
        if (chdir(saved_.c_str()) != 0) std::perror("chdir");
    }
    ChartDir(const ChartDir &) = delete;
    ChartDir &operator=(const ChartDir &) = delete;
    const TempDir &dir() const { return dir_; }
    void history(const std::string &rows) {
        if (hist_ != nullptr) std::fclose(hist_);
        hist_ = nullptr;
        dir_.write(histname, rows);
    }
    // The history file as a branch gets it: open from its start, or nullptr when missing.
    std::FILE *hist() const {
        if (hist_ == nullptr) hist_ = std::fopen(dir_.file(histname).c_str(), "r");
        if (hist_ != nullptr) std::rewind(hist_);
        return hist_;
    }

  private:
    TempDir dir_;
    std::string saved_;
    mutable std::FILE *hist_ = nullptr;
};

// The text a branch writes into the page.
class Page {
  public:
    Page() : f_(open_memstream(&buf_, &len_)) {}
    ~Page() {
        std::fclose(f_);
        std::free(buf_);
    }
    std::FILE *file() const { return f_; }
    std::string text() {
        std::fflush(f_);
        return std::string(buf_, len_);
    }

  private:
    char *buf_ = nullptr;
    std::size_t len_ = 0;
    std::FILE *f_;
};

// A GIF file read back with gd; image() is nullptr when it is missing or unreadable.
class Gif {
  public:
    explicit Gif(const std::string &path) {
        if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
            im_ = gdImageCreateFromGif(f);
            std::fclose(f);
        }
        bytes_ = TempDir::read(path);
    }
    ~Gif() {
        if (im_) gdImageDestroy(im_);
    }
    Gif(const Gif &) = delete;
    Gif &operator=(const Gif &) = delete;

    gdImagePtr image() const { return im_; }
    int width() const { return gdImageSX(im_); }
    int height() const { return gdImageSY(im_); }
    int at(int x, int y) const { return gdImageGetPixel(im_, x, y); }

    // The colour table stored in the file itself (what a browser decodes), as RGB triples.
    std::vector<std::uint32_t> filepalette() const {
        std::vector<std::uint32_t> out;
        if (bytes_.size() < 13 || !(std::uint8_t(bytes_[10]) & 0x80)) return out;
        std::size_t entries = std::size_t(1) << ((std::uint8_t(bytes_[10]) & 7) + 1);
        for (std::size_t i = 0; i < entries && 13 + 3 * i + 2 < bytes_.size(); ++i) {
            const char *p = bytes_.data() + 13 + 3 * i;
            out.push_back(std::uint32_t(std::uint8_t(p[0])) << 16 |
                          std::uint32_t(std::uint8_t(p[1])) << 8 | std::uint8_t(p[2]));
        }
        return out;
    }
    // The background colour index of the GIF's logical screen.
    int filebackground() const { return bytes_.size() > 11 ? std::uint8_t(bytes_[11]) : -1; }

    // Pixels of colour c in column x between y0 and y1 (inclusive).
    int countcolumn(int x, int y0, int y1, int c) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += at(x, y) == c;
        return n;
    }
    int countrow(int y, int x0, int x1, int c) const {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += at(x, y) == c;
        return n;
    }
    // Whether the white pixels of the box [x0, x1] x [y0, y1] are exactly those of ref.
    bool samewhite(gdImagePtr ref, int x0, int y0, int x1, int y1) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((at(x, y) == White) != (gdImageGetPixel(ref, x, y) == White)) return false;
        return true;
    }

  private:
    gdImagePtr im_ = nullptr;
    std::string bytes_;
};

// A blank picture in the charts' palette to draw expected texts on.
class Reference {
  public:
    Reference(int w, int h) : im_(gdImageCreate(w, h)) {
        gdImageColorAllocate(im_, 0, 0, 255);
        gdImageColorAllocate(im_, 255, 255, 255);
    }
    ~Reference() { gdImageDestroy(im_); }
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;
    Reference &text(gdFontPtr font, int x, int y, const std::string &s) {
        gdImageString(im_, font, x, y,
                      reinterpret_cast<unsigned char *>(const_cast<char *>(s.c_str())), White);
        return *this;
    }
    gdImagePtr image() const { return im_; }

  private:
    gdImagePtr im_;
};

// Pixel width of s in font.
inline int textwidth(gdFontPtr font, const std::string &s) {
    return font->w * int(s.size());
}
