// bench-api: the JSON interface's work inside one process, without the process start that
// dominates a CGI request on a day's log.  bench-api LOG [Google Benchmark flags] times,
// on that statistics log: the day series (view=polls), the latest record (view=latest)
// and a scrape (view=metrics) of a device whose active log it is, each answered by
// apirequest into memory; beside them the report's scan of the same file (scanlog in
// delta mode, writing its history file) and reading the whole file (the floor: what cat
// does).  Each figure counts the file's bytes as processed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/plovapi.h"
#include "report/scan.h"

namespace {

std::string logpath;  // the log, absolute
std::string sitedir;  // plovapi.cfg and devs/bench/plovix.cfg
std::string histpath; // the scan's history file
std::int64_t logsize = 0;

void answer(benchmark::State &state, const char *query) {
    std::ostringstream out;
    if (apirequest(query, sitedir, 0, out) != 200) {
        state.SkipWithError("the request was not answered with 200");
        return;
    }
    for (auto _ : state) {
        std::ostringstream o;
        benchmark::DoNotOptimize(apirequest(query, sitedir, 0, o));
        benchmark::DoNotOptimize(o.tellp());
    }
    state.SetBytesProcessed(state.iterations() * logsize);
}

void Series(benchmark::State &state) {
    std::string q =
        "view=polls&device=bench&log=" + std::filesystem::path(logpath).filename().string();
    answer(state, q.c_str());
}
void Latest(benchmark::State &state) {
    answer(state, "view=latest&device=bench");
}
void Scrape(benchmark::State &state) {
    answer(state, "view=metrics&device=bench");
}

void Scan(benchmark::State &state) {
    for (auto _ : state) {
        std::FILE *in = std::fopen(logpath.c_str(), "rb");
        std::FILE *hist = std::fopen(histpath.c_str(), "w+b");
        ScanParams p{false, "", 0, false, 64000, hist};
        std::uint32_t rows = 0;
        ScanResult r = scanlog(in, p, rows);
        std::fclose(in);
        if (hist != nullptr) std::fclose(hist);
        if (r != ScanResult::rows || rows == 0) {
            state.SkipWithError("the scan found no rows");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * logsize);
}

void Read(benchmark::State &state) {
    std::vector<char> buf(65536);
    for (auto _ : state) {
        std::FILE *in = std::fopen(logpath.c_str(), "rb");
        std::size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
            total += n;
        std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * logsize);
}

BENCHMARK(Series)->Unit(benchmark::kMillisecond);
BENCHMARK(Latest)->Unit(benchmark::kMillisecond);
BENCHMARK(Scrape)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(Read)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fputs("usage: bench-api LOG [benchmark flags]\n", stderr);
        return 2;
    }
    std::error_code ec;
    std::filesystem::path log = std::filesystem::absolute(argv[1], ec);
    logsize = std::int64_t(std::filesystem::file_size(log, ec));
    if (ec || !std::filesystem::is_regular_file(log)) {
        std::fprintf(stderr, "bench-api: %s is no regular file\n", argv[1]);
        return 2;
    }
    logpath = log.string();
    char tmpl[] = "/tmp/varlmon-bench-api-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    sitedir = tmpl;
    std::filesystem::create_directories(sitedir + "/devs/bench");
    std::ofstream(sitedir + "/plovapi.cfg") << "devices=devs\n";
    std::ofstream(sitedir + "/devs/bench/plovix.cfg")
        << "logpath=" << log.parent_path().string() << "/\nlogname=" << log.filename().string()
        << "\nqtime=120\nbandwidth=64000\n";
    histpath = sitedir + "/histout.dat";
    setenv("TZ", "UTC", 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(sitedir, ec);
    return 0;
}
