// The poll record: the one format that the terminal writes into the statistics log, the
// day rollover copies into the sum file and the report programs read back.
//
// A record is a marker line "time=<t>" (it continues the device's prompt "[Save] bcc> ",
// which ends without a line end), the device's echo of the poll command "sh dev <port>"
// and the device's answer.  The receive counter stands behind the first ":" of the 4th
// line after the marker, the transmit counter behind the first ":" of the 10th.  Every
// line end the terminal writes is CR LF; readers take CR LF and LF alike (LineReader),
// with a bound of reclinecap bytes per read, so a longer line counts as several lines.
//
// RecordReader reads the file in 64 KiB blocks and works on the whole block: a bit map of
// its LFs, made 64 bytes at a time, gives the line ends; memchr on '=' gives the places
// where a marker may stand, so the lines between two records are passed over unread and
// the ten lines of a record are taken at once, their counters read where they stand;
// only a marker line is copied (and the counter lines, when a record's lines are read one
// by one).  The blocks come from a stream or straight from a file (LogFile::read).  The
// pieces it sees and the record rules are exactly those of reading the file piece by
// piece with LineReader.
//
// Writers: the statistics log (marker, line ends), devsim (prompt, answer layout), the
// log generator of the benchmarks and the test fixtures (recordtext lays a whole record
// out, so the counter lines stand where the readers look for them).  Readers:
// RecordReader, which the scan, the sum extraction, the rollover's dating of a kept log
// and the JSON interface share, and lastrecords on it for the last records of a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/textline.h"

inline constexpr char recprompt[] = "[Save] bcc> "; // the device's console prompt
inline constexpr char recmarker[] = "time=";        // starts the marker line
inline constexpr char reclineend[] = "\r\n";        // every line end written
inline constexpr char recpollcmd[] = "sh dev ";     // the poll command, before the port
inline constexpr char reclogoff[] = "exit";         // the log-off command
inline constexpr int recrxline = 4;                 // receive line, after the marker
inline constexpr int rectxline = 10;                // transmit line, after the marker
inline constexpr std::size_t reclinecap = 1024;     // bound of one line read
inline constexpr std::size_t recmarkercap = 24;     // room for a marker line
// The line the terminal writes when it starts on a kept log that ends inside a line (the
// run before was stopped in the middle of a record): after the line end that closes the
// torn line comes this one, and the readers take it as the end of a record cut short, so
// a counter cut inside its digits is never read.  It holds no marker.
inline constexpr char reccutline[] = "-- cut short here; the terminal started again --";

// The marker line "time=<t>" with CR LF into buf (recmarkercap bytes); returns its length.
std::size_t formatmarker(char *buf, std::uint32_t t);

// The time text of a marker line, or nullptr when line is no marker line.  A line is a
// marker line when "time=" in it is followed directly by a digit; the time text starts
// behind the last such "time=" (the one the terminal wrote last).
const char *markertext(const char *line);

// The counter behind the first ":" of a counter line, or false when it has none or no
// digit stands behind it (blanks and a sign may come first): a line cut short on disk
// right behind its ":" is no counter line.
bool readcounter(const char *line, std::uint32_t &value);

// True when the n characters of text are the terminal's cut line (reccutline); the line
// end, if any, is not among them.
bool iscutline(const char *text, std::size_t n);

// A counter line as the device writes it: label, ": ", the value in decimal.
std::string counterline(std::string_view label, std::uint32_t value);

// One record as the terminal logs it, without the prompt in front of the marker and the
// prompt after the answer: the marker line for t, the echo of the poll command for port
// (line 1), then the device's answer with rxline as line recrxline and txline as line
// rectxline; the lines of others fill the lines between them in order (2, 3, 5 ... 9)
// and whatever others holds beyond those follows the transmit line.  Every line ends with
// reclineend.  With fewer than rectxline - 3 lines in others the missing ones are empty.
std::string recordtext(std::uint32_t t, std::string_view port, std::string_view rxline,
                       std::string_view txline, std::initializer_list<std::string_view> others);

// One record as read: its time value and counters, and where it lies in the file.
struct PollRecord {
    std::uint32_t time = 0; // the marker's time value (program clock)
    std::uint32_t rx = 0;   // receive counter as read
    std::uint32_t tx = 0;   // transmit counter as read
    std::int64_t start = 0; // offset of the marker line's first byte (its read piece)
    std::int64_t end = 0;   // offset just behind the transmit line
};

// Reads the records of a file in order, in one pass with constant memory.
class RecordReader {
  public:
    explicit RecordReader(std::FILE *f) : read_(readstream), source_(f) {}
    // Reads its blocks by read(source, buf, size), which gives up to size bytes of the
    // file from where the last call ended, 0 at its end (LogFile::read, which passes the
    // stream's buffer by).
    using ReadFn = std::size_t (*)(void *source, char *buf, std::size_t size);
    RecordReader(ReadFn read, void *source) : read_(read), source_(source) {}
    RecordReader(const RecordReader &) = delete;
    RecordReader &operator=(const RecordReader &) = delete;

    // The next whole record: a marker line, and ten lines behind it none of which is a
    // marker line or the cut line, with a counter (a ":" and a digit behind it) in the
    // receive and in the transmit line, and no cut line directly behind the transmit
    // line.  A marker line among those ten lines means the record was cut short (the
    // terminal was stopped, the disk was full): the record is passed over and that marker
    // line starts the next one.  The cut line among them or right behind them means the
    // same (the terminal started again on the torn log): the record is passed over and
    // the next marker line starts the next one.  Records without the two counters are
    // passed over too.  False at the end of the file, also when the end cuts the last
    // record short (the terminal may still be writing it).  Lines are the pieces of
    // LineReader: a line longer than reclinecap - 1 characters counts as several lines.
    bool next(PollRecord &r);

    // The time value of the next marker line, whether a whole record follows it or not (a
    // log may begin with a record cut short); false when the file holds no more marker
    // lines.  The marker line stays where next() takes it up: next() then reads the
    // record that it begins.
    bool nextmarker(std::uint32_t &time);

    // Where the last record that next returned reaches to: the start of the first marker
    // line read behind it, or the end of the file when next has read to it and found
    // none.  With no record returned yet, the start of the first marker line.
    std::int64_t markerafter() const;

  private:
    static constexpr std::size_t blockread = 65536; // one read of the source

    // One piece in block_: its characters are the text bytes [at, at + text) and, when
    // ended, a line end (CR LF or LF in the file, one '\n' in the piece).
    struct Piece {
        std::size_t at = 0, text = 0;
        bool ended = false;
        std::size_t length() const { return text + (ended ? 1 : 0); }
    };
    bool nextpiece(Piece &p);
    bool mayholdmarker(const Piece &p);
    bool cutpiece(const Piece &p) const { return iscutline(block_ + p.at, p.text); }
    bool nextmarker(Piece &p);
    bool tenlines(PollRecord &r, bool &rxok, bool &txok);
    std::size_t candidate(std::size_t from);
    std::size_t linestart(std::size_t from, std::size_t to) const;
    const char *copypiece(const Piece &p); // the piece as LineReader gives it, in line_
    void refill();

    // The first LF in block_[from, limit), or limit (<= len_); the first '=' from from on,
    // or len_.
    std::size_t findlf(std::size_t from, std::size_t limit) const;
    std::size_t findeq(std::size_t from) const;

    static constexpr std::size_t blocksize = blockread + reclinecap;
    static_assert(blocksize % 64 == 0);
    static std::size_t readstream(void *f, char *buf, std::size_t size);
    ReadFn read_;
    void *source_;
    alignas(64) char block_[blocksize];
    std::size_t pos_ = 0, len_ = 0; // next byte not read, bytes in block_
    std::int64_t base_ = 0;         // file offset of block_[0]
    std::int64_t piecestart_ = 0;   // file offset of the last piece read
    bool eof_ = false;
    // Bit i % 64 of word i / 64 stands for an LF at block_[i]; made for the whole block
    // when it is read, none behind len_.
    std::uint64_t lfs_[blocksize / 64];
    std::size_t nexteq_ = 0; // see candidate
    char line_[reclinecap];
    bool pending_ = false;    // line_ holds a marker line that starts the next record
    std::int64_t after_ = -1; // first marker line behind the last record returned
};

// The file's last record that the scan takes (the day's last poll, for the sum file):
// from the start of its marker line (the prompt in front of the marker included) to the
// start of the next marker line, or to the end of the file.  Reads f from where it
// stands to its end; false when it holds no whole record.
bool lastrecord(std::FILE *f, std::int64_t &start, std::int64_t &end);

// The search for the last whole records of a file, shared by the rollover (the sum
// record) and the JSON interface (the latest polls).  Every marker line starts a record,
// whatever came before it, and the lines read from a line start are the lines of the
// whole file: so the records that begin in a tail of the file that starts at a line start
// are the file's last records.  lastrecords reads the last tail bytes of f (from the line
// start at or behind them) and widens the tail (x 16, up to the whole file) until it holds
// want whole records; it puts the last want of them into out, oldest first, with offsets
// from the start of the file, and returns how many there are (fewer when the whole file
// holds fewer; 0 when it cannot be read).  after is where the last of them reaches to:
// the start of the next marker line, or the end of the file.
inline constexpr std::int64_t tailsearch = 65536; // the first tail that lastrecords reads
int lastrecords(std::FILE *f, PollRecord *out, int want, std::int64_t &after,
                std::int64_t tail = tailsearch);

// lastrecord of the whole file f, found by lastrecords from a tail of tail bytes.
bool lastrecord(std::FILE *f, std::int64_t &start, std::int64_t &end, std::int64_t tail);
