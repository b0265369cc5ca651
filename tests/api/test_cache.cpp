// What a persistent plovapi keeps between requests (api/apicache.h, api/activelog.h, the
// ledger's sums and rows) never shows: with caching on, every answer of every view and
// error equals the answer made from the files alone, after each change a site sees
// between two requests (the fleet fixture, with and without day ledgers: intervals over
// the channel's capacity, a log past the scan bound among them), in two host zones; a
// change that only the change time shows is seen;
// a result read within the settle time is not kept; the shelves are bounded.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "api/apicache.h"
#include "api/fleetfixture.h"
#include "testutil/zone.h"

namespace {

// Caching on for the scope of a test, emptied and off again at its end.
class Caching {
  public:
    explicit Caching(std::int64_t (*clock)() = nullptr, std::int64_t slack = 1000000000) {
        cachesettings().clock = clock;
        cachesettings().settleslack = slack;
        setcaching(true);
    }
    ~Caching() {
        setcaching(false);
        cachesettings() = CacheSettings{};
    }
};

// A clock a day ahead of the real one: every file read is settled, so only the keys of
// the files decide what is given out again.
std::int64_t dayahead() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return (std::int64_t(t.tv_sec) + 86400) * 1000000000;
}

constexpr std::int64_t now = fleetA + 600;

// The answer of query with what is kept, against the one made afresh from the files.
void expectsame(const FleetSite &fleet, const char *query, const std::string &when) {
    ApiAnswer kept = fleet.site.get(query, now);
    cachesettings().on = false; // made afresh, without emptying the shelves
    ApiAnswer fresh = fleet.site.get(query, now);
    cachesettings().on = true;
    EXPECT_EQ(kept.status, fresh.status) << query << " " << when;
    EXPECT_EQ(kept.headers, fresh.headers) << query << " " << when;
    EXPECT_EQ(kept.body, fresh.body) << query << " " << when;
}

void expectallsame(const FleetSite &fleet, const std::string &when) {
    for (const char *q : fleetqueries)
        expectsame(fleet, q, when);
}

TEST(Cache, EveryAnswerAsFromTheFilesThroughEveryChange) {
    for (FleetSite::Ledger ledger : {FleetSite::noledger, FleetSite::withledger})
        for (const char *tz : {"UTC", "Europe/Berlin"}) {
            Zone zone(tz);
            FleetSite fleet(ledger);
            Caching on(dayahead);
            const std::string where =
                std::string(tz) + (ledger == FleetSite::withledger ? ", with ledgers" : "");
            expectallsame(fleet, "first, " + where);
            EXPECT_GT(cachedresults(), 0u) << "nothing was kept";
            expectallsame(fleet, "again, " + where);
            for (const FleetSite::Change &c : FleetSite::changes()) {
                c.apply(fleet);
                expectallsame(fleet, std::string("after ") + c.what + ", " + where);
            }
        }
}

TEST(Cache, ResultsOfOneZoneAreNotGivenInAnother) {
    FleetSite fleet;
    Caching on(dayahead);
    std::string utc, berlin;
    {
        Zone zone("UTC");
        utc = fleet.site.get("view=polls&device=default", now).body;
    }
    {
        Zone zone("Europe/Berlin");
        expectsame(fleet, "view=polls&device=default", "in the second zone");
        berlin = fleet.site.get("view=polls&device=default", now).body;
    }
    EXPECT_NE(utc, berlin);
}

// A file rewritten in place to the same size with its modification time put back, as
// "cp -p" does: only its change time differs.  The rewrite waits until the file system's
// clock has moved past the first one's change time (a condition, not a sleep).
TEST(Cache, AChangeThatOnlyTheChangeTimeShowsIsSeen) {
    FleetSite fleet;
    Caching on(nullptr, 0);
    const std::string path = fleet.logpath("01 12026.log");
    const char *query = "view=polls&device=default&log=01%2012026.log";
    expectsame(fleet, query, "first");
    ASSERT_GT(cachedresults(), 0u);
    struct stat before {};
    stat(path.c_str(), &before);
    const std::string probe = fleet.logpath(".probe");
    for (struct stat st{};;) {
        std::ofstream(probe) << "x";
        stat(probe.c_str(), &st);
        if (st.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            st.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            break;
    }
    std::string text = fleet.log("01 12026.log");
    text.replace(text.find("97000"), 5, "97001");
    fleet.put("01 12026.log", text);
    FleetSite::setmtime(path, before.st_mtim);
    expectsame(fleet, query, "after the rewrite");
}

// Within the settle time a file could change again inside the same tick of the file
// system's clock without a new time: what was read of it then is not kept.
TEST(Cache, WhatIsReadWithinTheSettleTimeIsNotKept) {
    FleetSite fleet;
    Caching on(nullptr, 3600LL * 1000000000);
    for (const char *q : {"view=polls&device=default&log=01%2012026.log",
                          "view=sumdays&device=default", "view=settings&device=default"})
        fleet.site.get(q, now);
    EXPECT_EQ(cachedresults(), 0u);
    // The active log is held all the same, to read on from, but read on every time.
    fleet.site.get("view=latest&device=default", now);
    fleet.append("varlout.dat", fleetpoll(fleetA + 240, 19200, 28800));
    expectsame(fleet, "view=latest&device=default", "after an append within the settle time");
}

TEST(Cache, AFullShelfStartsAfresh) {
    FleetSite fleet;
    Caching on(dayahead);
    cachesettings().shelfbound = 2;
    for (const char *q : fleetqueries)
        fleet.site.get(q, now);
    for (const char *q : fleetqueries)
        fleet.site.get(q, now);
    // Nine shelves (interface settings, device settings, log ends, polls, sum records,
    // active logs, ledger sums, ledger rows, days of the daily logs), none over its bound.
    EXPECT_LE(cachedresults(), 9u * 2u);
    expectallsame(fleet, "with a bound of 2");
}

} // namespace
