// Test helper: a site of three devices for comparing the answers of a persistent plovapi
// (results kept between requests) with those of a fresh one, and the changes a site sees
// between two requests.  "default" has an active log, three daily logs and a sum file;
// "other" other settings and a counter wrap in its active log; "empty" an empty active
// log and nothing else; with a ledger, plovapi.cfg names a cachedir for the day ledgers.
// fleetqueries holds every view and every error answer.  The changes are made the way the
// terminal and the operators make them: an append (also a record written in two pieces,
// and one that moved more than the channel carries), the day rollover (the active log
// renamed to its daily name, a new one begun), a file renamed over another of the same
// size, a file rewritten in place to the same size, a log grown past the scan bound (a
// sparse file), a truncation, a settings file edited.
#pragma once
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "api/apifixture.h"
#include "common/logopen.h"
#include "testutil/logfixture.h"

constexpr std::uint32_t fleetT0 = 1767225600;                 // 01/01/2026 00:00:00 (UTC)
constexpr std::uint32_t fleetA = fleetT0 + 10 * 86400 + 3600; // the active log's first poll

inline const std::vector<const char *> fleetqueries = {
    "view=devices",
    "view=settings&device=default",
    "view=settings&device=other",
    "view=days&device=default",
    "view=days&device=empty",
    "view=polls&device=default",
    "view=polls&device=default&log=01%2012026.log",
    "view=polls&device=default&log=02%2012026.log",
    "view=polls&device=other",
    "view=polls&device=empty",
    "view=sumdays&device=default",
    "view=sumdays&device=default&days=3",
    "view=latest&device=default",
    "view=latest&device=other",
    "view=latest&device=empty",
    "view=metrics",
    "view=metrics&device=other",
    "view=metrics&device=default",
    "view=totals&device=default",
    "view=totals&device=default&by=month",
    "view=totals&device=default&by=year&format=csv",
    "view=totals&device=other&by=year",
    "view=polls&device=default&date=02%2F01%2F2026",
    "view=polls&device=default&date=11%2F01%2F2026",
    "view=polls&device=default&date=12%2F01%2F2026&format=csv",
    // errors
    "view=nothing",
    "view=latest",
    "view=latest&device=no.such",
    "view=latest&device=..%2Fdevs",
    "view=polls&device=default&log=..%2F..%2Fplovapi.cfg",
    "view=polls&device=default&log=none.log",
    "view=sumdays&device=default&days=0",
    "view=metrics&device=no.such",
    "view=latest&device=default&x=%zz",
};

class FleetSite {
  public:
    enum Ledger { noledger, withledger };
    explicit FleetSite(Ledger ledger = noledger)
        : site(ledger == withledger ? "devices=devs\ncachedir=cache\n" : "devices=devs\n") {
        logs_ = site.device("default", "qtime=120\nbandwidth=64000\n", "wan/WAN01");
        put("01 12026.log", makelog({{fleetT0 + 60, 1000, 500},
                                     {fleetT0 + 180, 97000, 48500},
                                     {fleetT0 + 300, 193000, 48500}}));
        put("02 12026.log", makelog({{fleetT0 + 86460, 4294967000u, 100},
                                     {fleetT0 + 86580, 9304, 200},
                                     {fleetT0 + 86700, 5000, 300}}));
        put("03 12026.log", "");
        put("varlout.dat", makelog({{fleetA, 0, 0}, {fleetA + 120, 9600, 19200}}));
        put("sumout.dat", makesumfile({{fleetT0 + 86400 + 12, 1000000, 500000},
                                       {fleetT0 + 2 * 86400 + 12, 7912000, 14324000},
                                       {fleetT0 + 4 * 86400 + 15, 35560000, 14324000}}));
        other_ = site.device("other", "qtime=60\nbandwidth=128000\nlogname=other.dat\n");
        std::ofstream(other_ + "/other.dat", std::ios::binary)
            << makelog({{fleetA, 4294967000u, 0}, {fleetA + 60, 15704, 0}});
        std::ofstream(site.device("empty") + "/varlout.dat", std::ios::binary) << "";
    }

    // A log of "default", written in place (truncated and written: the same inode).
    void put(const std::string &name, const std::string &content) const {
        std::ofstream(logs_ + "/" + name, std::ios::binary | std::ios::trunc) << content;
    }
    void append(const std::string &name, const std::string &content) const {
        std::ofstream(logs_ + "/" + name, std::ios::binary | std::ios::app) << content;
    }
    // A new file renamed over the log (a new inode).
    void replace(const std::string &name, const std::string &content) const {
        std::ofstream(logs_ + "/.new", std::ios::binary) << content;
        std::filesystem::rename(logs_ + "/.new", logs_ + "/" + name);
    }
    void rename(const std::string &from, const std::string &to) const {
        std::filesystem::rename(logs_ + "/" + from, logs_ + "/" + to);
    }
    std::string log(const std::string &name) const { return TempDir::read(logs_ + "/" + name); }
    std::string logpath(const std::string &name) const { return logs_ + "/" + name; }
    // The file's modification time, and setting it (nanoseconds).
    static timespec mtime(const std::string &path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mtim;
    }
    static void setmtime(const std::string &path, timespec t) {
        timespec both[2] = {t, t};
        utimensat(AT_FDCWD, path.c_str(), both, 0);
    }
    // A file written in place to content of the same size, its time an hour back: a
    // change that only the time shows (the one below shows it by the change time alone).
    static void rewritesame(const std::string &path, const std::string &content) {
        timespec t = mtime(path);
        if (TempDir::read(path).size() != content.size())
            throw std::logic_error("not the same size");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        t.tv_sec -= 3600;
        setmtime(path, t);
    }

    // Each change, applied in order by the tests, named for their messages.
    struct Change {
        const char *what;
        void (*apply)(FleetSite &);
    };
    static const std::vector<Change> &changes();

    ApiSiteDir site;

  private:
    std::string logs_, other_;
};

// The record text of a poll with the prompt in front, as the terminal appends it.
inline std::string fleetpoll(std::uint32_t t, std::uint32_t rx, std::uint32_t tx) {
    return logrecord({t, rx, tx}) + logprompt;
}

inline const std::vector<FleetSite::Change> &FleetSite::changes() {
    static const std::vector<Change> all = {
        {"a poll appended to the active log",
         [](FleetSite &s) { s.append("varlout.dat", fleetpoll(fleetA + 240, 19200, 28800)); }},
        {"a poll written in two pieces, the first",
         [](FleetSite &s) {
             s.append("varlout.dat", fleetpoll(fleetA + 360, 28800, 38400).substr(0, 200));
         }},
        {"a poll written in two pieces, the second",
         [](FleetSite &s) {
             s.append("varlout.dat", fleetpoll(fleetA + 360, 28800, 38400).substr(200));
         }},
        {"the day rollover: the active log renamed, a new one begun",
         [](FleetSite &s) {
             s.rename("varlout.dat", "11 12026.log");
             s.put("varlout.dat", makelog({{fleetA + 86400, 5, 6}}));
         }},
        {"a poll appended to the new active log",
         [](FleetSite &s) { s.append("varlout.dat", fleetpoll(fleetA + 86520, 9605, 19206)); }},
        // 64000 bit/s carry 8000 bytes a second: 968000 in 120 s and one more.
        {"a poll over the channel's capacity appended to the active log",
         [](FleetSite &s) {
             s.append("varlout.dat", fleetpoll(fleetA + 86640, 9605 + 968001, 19306));
         }},
        {"a poll after the one over capacity",
         [](FleetSite &s) {
             s.append("varlout.dat", fleetpoll(fleetA + 86760, 9605 + 968001 + 9600, 19406));
         }},
        {"a daily log renamed over by one of the same size and time",
         [](FleetSite &s) {
             const std::string old = s.log("01 12026.log");
             const timespec t = mtime(s.logpath("01 12026.log"));
             std::string text = makelog({{fleetT0 + 60, 1000, 500},
                                         {fleetT0 + 180, 99000, 48500},
                                         {fleetT0 + 300, 193000, 48500}});
             s.replace("01 12026.log", text);
             setmtime(s.logpath("01 12026.log"), t);
             if (text.size() != old.size()) throw std::logic_error("not the same size");
         }},
        {"the sum file rewritten in place to the same size, another time",
         [](FleetSite &s) {
             std::string text = s.log("sumout.dat");
             text.replace(text.find("7912000"), 7, "7900000");
             rewritesame(s.logpath("sumout.dat"), text);
         }},
        {"the active log grown past the scan bound (a sparse file)",
         [](FleetSite &s) {
             if (truncate(s.logpath("varlout.dat").c_str(), off_t(logscanbound + 1)) != 0)
                 throw std::runtime_error("no sparse file of the scan bound here");
         }},
        {"the active log truncated and begun again",
         [](FleetSite &s) {
             s.put("varlout.dat", makelog({{fleetA + 2 * 86400, 7, 8}}).substr(0, 120));
         }},
        {"the active log rewritten in place, longer, with other counters",
         [](FleetSite &s) {
             s.put("varlout.dat",
                   makelog({{fleetA + 2 * 86400, 70, 80}, {fleetA + 2 * 86400 + 120, 9670, 80}}));
         }},
        {"the active log rewritten in place, longer still, its first records changed",
         [](FleetSite &s) {
             s.put("varlout.dat", makelog({{fleetA + 2 * 86400, 71, 81},
                                           {fleetA + 2 * 86400 + 120, 9671, 81},
                                           {fleetA + 2 * 86400 + 240, 19271, 81}}));
         }},
        {"a daily log emptied", [](FleetSite &s) { s.put("02 12026.log", ""); }},
        {"the settings of default edited (bandwidth)",
         [](FleetSite &s) {
             const std::string cfg = s.site.dir().file("devs/default/plovix.cfg");
             std::string text = TempDir::read(cfg);
             text.replace(text.find("64000"), 5, "32000");
             rewritesame(cfg, text);
         }},
        {"dravik.cfg of default gone",
         [](FleetSite &s) {
             std::filesystem::remove(s.site.dir().file("devs/default/dravik.cfg"));
         }},
        {"the interface's settings name another device folder",
         [](FleetSite &s) {
             std::filesystem::create_directories(s.site.dir().file("none"));
             const std::string cfg = s.site.dir().file("plovapi.cfg");
             std::string text = TempDir::read(cfg);
             text.replace(text.find("devices=devs"), 12, "devices=none");
             rewritesame(cfg, text);
         }},
    };
    return all;
}
