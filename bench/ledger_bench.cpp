// bench-ledger: what the day ledger costs a request, inside one process (Google
// Benchmark).  bench-ledger YEARLOG THREEYEARLOG [Google Benchmark flags] cuts genlog's
// logs into daily logs at the program clock's midnights (the last day stays the active
// log) and times, each answered by apirequest into memory with the ledger built before:
// the metrics of a device with a year of daily logs and ledger rows (MetricsYear) against
// those of a device with one daily log and the same active log (MetricsDay); and over
// three years of ledger, of which the last 180 days still have their daily logs (the
// package's retention), view=totals&by=year (TotalsYears) against view=latest (Latest).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/plovapi.h"
#include "common/dailyname.h"

namespace {

std::string sitedir;

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records of a log by the day the rollover gives them.
std::map<std::int64_t, std::string> cutbyday(const std::string &log) {
    std::map<std::int64_t, std::string> days;
    for (std::size_t at = log.find("time="); at != std::string::npos;) {
        std::size_t next = log.find("time=", at + 5);
        const std::int64_t marker = std::strtoll(log.c_str() + at + 5, nullptr, 10);
        days[(marker - 10) / 86400] +=
            log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
    }
    return days;
}

std::string dailyname(std::int64_t day) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    return dailylogname(int(unsigned(ymd.day())), int(unsigned(ymd.month())), int(ymd.year()));
}

// A device whose daily logs are the days [from, to) and whose active log is active.
void device(const std::string &name, const std::map<std::int64_t, std::string> &days,
            std::size_t from, std::size_t to, const std::string &active, int qtime) {
    const std::string folder = sitedir + "/devs/" + name, logs = sitedir + "/logs/" + name;
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(logs);
    std::ofstream(folder + "/plovix.cfg")
        << "logpath=" << logs << "/\nqtime=" << qtime << "\nbandwidth=64000\n";
    std::size_t i = 0;
    for (const auto &[day, text] : days) {
        if (i >= from && i < to)
            std::ofstream(logs + "/" + dailyname(day), std::ios::binary) << text;
        ++i;
    }
    std::ofstream(logs + "/varlout.dat", std::ios::binary) << active;
}

bool ask(const std::string &query) {
    std::ostringstream out;
    return apirequest(query.c_str(), sitedir, 0, out) == 200;
}

void answer(benchmark::State &state, const char *query) {
    if (!ask(query)) {
        state.SkipWithError("the request was not answered with 200");
        return;
    }
    for (auto _ : state) {
        std::ostringstream o;
        benchmark::DoNotOptimize(apirequest(query, sitedir, 0, o));
        benchmark::DoNotOptimize(o.tellp());
    }
}

void MetricsDay(benchmark::State &state) {
    answer(state, "view=metrics&device=day");
}
void MetricsYear(benchmark::State &state) {
    answer(state, "view=metrics&device=year");
}
void TotalsYears(benchmark::State &state) {
    answer(state, "view=totals&by=year&device=years");
}
void Latest(benchmark::State &state) {
    answer(state, "view=latest&device=years");
}

BENCHMARK(MetricsDay)->Unit(benchmark::kMillisecond);
BENCHMARK(MetricsYear)->Unit(benchmark::kMillisecond);
BENCHMARK(TotalsYears)->Unit(benchmark::kMillisecond);
BENCHMARK(Latest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 3) {
        std::fputs("usage: bench-ledger YEARLOG THREEYEARLOG [benchmark flags]\n", stderr);
        return 2;
    }
    setenv("TZ", "UTC", 1);
    char tmpl[] = "/tmp/varlmon-bench-ledger-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    sitedir = tmpl;
    std::filesystem::create_directories(sitedir + "/cache");
    std::ofstream(sitedir + "/plovapi.cfg") << "devices=devs\ncachedir=cache\n";

    const auto year = cutbyday(slurp(argv[1]));
    const auto years = cutbyday(slurp(argv[2]));
    if (year.size() < 2 || years.size() < 200) {
        std::fputs("bench-ledger: the logs hold too few days\n", stderr);
        return 2;
    }
    const std::string &active = year.rbegin()->second;
    device("year", year, 0, year.size() - 1, active, 120);
    device("day", year, year.size() - 2, year.size() - 1, active, 120);
    device("years", years, 0, years.size() - 1, years.rbegin()->second, 1200);
    // The ledgers built; then the package's retention takes the older daily logs.
    bool good = ask("view=totals&device=year") && ask("view=totals&device=day") &&
                ask("view=totals&device=years");
    std::size_t i = 0;
    for (const auto &[day, text] : years)
        if (i++ + 181 < years.size())
            std::filesystem::remove(sitedir + "/logs/years/" + dailyname(day));
    if (good) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(sitedir, ec);
    return good ? 0 : 1;
}
