// Real time of marker values.  A marker holds the program clock (common/progclock.h): the
// host's local wall time counted as UTC, an hour less in the program clock's summer span.
// realtimeof() turns a marker back into Unix seconds through the host's zone (TZ) and that
// summer rule.  Two hours per year a marker has two readings: the hour that the program
// clock repeats when its summer span begins (local 01:00-02:00 and 02:00-03:00 both give
// markers 01:00-02:00) and the hour of the zone's own autumn step; the hour that the
// program clock skips when its summer span ends (markers 01:00-02:00 on the last Sunday
// in October) and the zone's spring step have none.  Callers that read records in order
// pass the previous record's real time: of the readings the earliest one not before it
// is taken, so a log that runs through a repeated hour keeps going forward.  Used by the
// JSON interface and the metrics for every time they show.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

inline constexpr std::int64_t noreal = std::numeric_limits<std::int64_t>::min();

// Every real time (Unix seconds, ascending) whose reading of the program clock in the
// host's zone gives marker.  Empty only for a marker that no reading gives.
std::vector<std::int64_t> realreadings(std::uint32_t marker);

// The real time of marker: the earliest reading not before after (noreal: the earliest
// of all); when every reading lies before after, the latest.  A marker that no reading
// gives counts as a local wall time outside the summer span (after a skipped local hour:
// with the zone's offset before the step).
std::int64_t realtimeof(std::uint32_t marker, std::int64_t after = noreal);

// realtimeof() for records read in order, with the conversion of one hour of markers
// kept.  The program clock's summer edges fall on whole hours, and a zone step inside an
// hour gives its first and last second different readings; so when both ends of a marker's
// hour have one reading each at the same offset, every marker of that hour has exactly
// that reading, and only the first marker of another hour goes through the zone.
class RealClock {
  public:
    std::int64_t of(std::uint32_t marker, std::int64_t after);

  private:
    std::int64_t hour_ = -1; // marker / 3600 of the kept hour, -1: none
    bool plain_ = false;     // the kept hour has one reading at offset_ throughout
    std::int64_t offset_ = 0;
};
