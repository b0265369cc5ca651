// Test helper: times and zones.  utc() gives the seconds since 1970 of a date and time in
// UTC (the way the tests name the moments they set a clock to); Zone sets the host zone
// (TZ) of this process for the scope of a test and puts back the one before.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

inline std::int64_t utc(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return std::int64_t(timegm(&tm));
}

class Zone {
  public:
    explicit Zone(const char *tz) {
        const char *old = std::getenv("TZ");
        hadold_ = old != nullptr;
        if (hadold_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (hadold_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    Zone(const Zone &) = delete;
    Zone &operator=(const Zone &) = delete;

  private:
    bool hadold_ = false;
    std::string old_;
};
