// Devices of the JSON interface.  The interface's own settings ("plovapi.cfg" in its
// working directory, read by the shared settings reader) name the folder that holds one
// sub-folder per device (and, with cachedir=, the folder of the day ledgers); a device's folder
// holds its report settings "plovix.cfg" (read by the shared reader of that file,
// common/reportcfg.h, by its path) and maybe the terminal's "dravik.cfg".  This module checks
// device labels and log file names, so that no request reaches a path outside the device's log
// directory.  Called by the views (apiviews) once per request.
#pragma once
#include <string>
#include <vector>

#include "common/reportcfg.h"

inline constexpr const char *apicfgname = "plovapi.cfg";

// The interface's settings, from plovapi.cfg in workdir.
struct ApiSite {
    std::string devices;   // folder of the device folders, ending with "/"
    std::string reporturl; // classic report address, "@DEVICE@" for the label
    std::string cachedir;  // folder of the day ledgers (ledger.h), ending with "/"; "": none
};
ApiSite readapisite(const std::string &workdir);

// The classic report address of a device.
std::string reportaddress(const ApiSite &site, const std::string &label);

// A device label: 1..32 characters of [A-Za-z0-9_.-], not starting with ".".
bool gooddevicelabel(const std::string &label);

// The labels of the device folders (sub-folders with a good label that hold plovix.cfg,
// or that this process may not look into: those fail loaddevice), sorted.
std::vector<std::string> listdevices(const ApiSite &site);

// True when the device's folder is there but this process may not look into it (its
// settings cannot be read: the answer is 403, not 404).
bool hiddendevice(const ApiSite &site, const std::string &label);

struct Device {
    std::string name;          // its label
    std::string folder;        // its settings folder, ending with "/"
    ReportSettings settings{}; // from its plovix.cfg
    std::string logdir;        // the directory of its logs, ending with "/"
    std::string prefix;   // what logpath puts in front of a name inside logdir (mostly ""; no "/")
    std::string port;     // dravik.cfg's devname=, "" when not readable
    bool hasport = false; // dravik.cfg gave a devname

    // Full path of a log file name (logpath in front, as the report composes it).
    std::string path(const std::string &name) const { return logdir + prefix + name; }
};

// Reads the device's settings; false when no device folder of that label holds plovix.cfg.
bool loaddevice(const ApiSite &site, const std::string &label, Device &d);

// A log file name of a request: a plain name (printable characters, no "/", not "." or
// "..") of an existing regular file directly in the device's log directory.
enum class LogName { good, bad, missing };
LogName checklogname(const Device &d, const std::string &name);
