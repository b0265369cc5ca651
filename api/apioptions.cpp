/*
 * Runs the operator's command line: the arguments are checked first, then the device, then the
 * ledger's path, and only then is the ledger rebuilt. Each step that fails writes its reason to
 * err and returns at once, so a wrong command leaves the ledger as it was.
 */
#include "api/apioptions.h"

#include <cstring>

#include "api/apidevice.h"
#include "api/ledger.h"

namespace {

constexpr char usage[] = "usage: plovapi --rebuild NAME\n";

} // namespace

int apioptions(int argc, char **argv, const std::string &workdir, std::ostream &out,
               std::ostream &err) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        out << usage
            << "  --rebuild NAME  derive the day ledger of device NAME again from its daily logs\n"
               "With no arguments plovapi answers the CGI request of QUERY_STRING.\n";
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--rebuild") != 0) {
        err << usage;
        return 2;
    }
    const std::string label = argv[2];
    const ApiSite site = readapisite(workdir);
    Device d;
    // The label is tested first, and the short circuit keeps a bad one from reaching loaddevice.
    if (!gooddevicelabel(label) || !loaddevice(site, label, d)) {
        err << "plovapi: no device " << label << " in " << site.devices << "\n";
        return 2;
    }
    const std::string file = ledgerpath(site, label);
    if (file.empty()) {
        err << "plovapi: plovapi.cfg names no cachedir=: there is no ledger to rebuild\n";
        return 2;
    }
    LedgerFile state = LedgerFile::none;
    // The outcome comes back in state, which is tested before the rows are reported as done.
    const std::vector<DayRow> rows = keepledger(d, file, true, &state);
    if (state == LedgerFile::failed) {
        err << "plovapi: " << file << " cannot be written\n";
        return 1;
    }
    std::size_t days = 0;
    for (const DayRow &r : rows)
        if (r.hasdata()) ++days;
    out << "plovapi: " << file << ": " << days << " days\n";
    return 0;
}
