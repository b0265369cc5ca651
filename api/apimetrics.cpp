#include "api/apimetrics.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "api/apidays.h"
#include "api/apilog.h"
#include "api/fleet.h"
#include "api/totals.h"

namespace {

struct DeviceMetrics {
    std::string name;
    std::int32_t qtime = 0, bandwidth = 0;
    std::uint64_t rxtotal = 0, txtotal = 0;
    bool haslast = false;
    ApiRecord last;
    bool readable = true;   // false: its settings or its log could not be read; only "not current"
    bool toolarge = false;  // its log is past the scan bound
    bool hasdevice = false; // its settings were read: the terminal's state is there
    TerminalNow terminal;
};

DeviceMetrics devicemetrics(const ApiSite &site, const Device &d, std::int64_t now) {
    DeviceMetrics m;
    m.name = d.name;
    m.hasdevice = true;
    m.terminal = terminalnow(d, now);
    m.qtime = d.settings.qtime;
    m.bandwidth = d.settings.bandwidth;
    // A log past the scan bound gives no figures but "not current", as a device whose
    // settings cannot be read.
    const File active = openlog(d.path(d.settings.logname));
    if (overbound(active)) {
        m.readable = false;
        m.toolarge = true;
        return m;
    }
    for (const PeriodSum &y : recordedsums(site, d).years) {
        m.rxtotal += y.rx;
        m.txtotal += y.tx;
    }
    // The gauges: the active log's last record, or while it holds none (the rollover has
    // just renamed it) the newest daily log's.
    ApiRecord last[2];
    const int n = latestrecords(d, active, last);
    m.haslast = n >= 1;
    if (m.haslast) m.last = last[n - 1];
    return m;
}

struct Family {
    const char *name;
    const char *type;
    const char *help;
    bool needslast;
    double (*value)(const DeviceMetrics &, std::int64_t now);
};

const Family families[] = {
    {"varlmon_rx_bytes_total", "counter",
     "Bytes received since the device's first record on record, by the counter rule, "
     "without intervals over the channel's capacity.",
     false, [](const DeviceMetrics &m, std::int64_t) { return double(m.rxtotal); }},
    {"varlmon_tx_bytes_total", "counter",
     "Bytes sent since the device's first record on record, by the counter rule, without "
     "intervals over the channel's capacity.",
     false, [](const DeviceMetrics &m, std::int64_t) { return double(m.txtotal); }},
    {"varlmon_rx_device_bytes", "gauge", "The device's receive counter in the last whole poll.",
     true, [](const DeviceMetrics &m, std::int64_t) { return double(m.last.rec.rx); }},
    {"varlmon_tx_device_bytes", "gauge", "The device's transmit counter in the last whole poll.",
     true, [](const DeviceMetrics &m, std::int64_t) { return double(m.last.rec.tx); }},
    {"varlmon_last_poll_timestamp_seconds", "gauge", "Real time of the last whole poll.", true,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.last.real); }},
    {"varlmon_poll_interval_seconds", "gauge", "The poll interval (qtime).", false,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.qtime); }},
    {"varlmon_bandwidth_bytes_per_second", "gauge",
     "What the channel carries a second (its bandwidth in bit/s over 8).", false,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.bandwidth) / 8.0; }},
    {"varlmon_poller_current", "gauge",
     "1 when the last whole poll is at most 3 poll intervals old, else 0.", false,
     [](const DeviceMetrics &m, std::int64_t now) {
         return double(m.haslast && now - m.last.real <= 3 * std::int64_t(m.qtime));
     }},
};

// The terminal's state (its status file) of every device whose settings were read: up,
// connected, and one sample per state name, 1 for the state the file gives.
void terminaltext(std::string &o, const std::vector<DeviceMetrics> &all) {
    o += "# HELP varlmon_terminal_up 1 when the terminal's status file has a heartbeat younger "
         "than 30 s, else 0.\n# TYPE varlmon_terminal_up gauge\n";
    for (const DeviceMetrics &m : all)
        if (m.hasdevice)
            o +=
                "varlmon_terminal_up{device=\"" + m.name + "\"} " + (m.terminal.up ? "1\n" : "0\n");
    o += "# HELP varlmon_device_connected 1 when the terminal's status file says the device's "
         "port is open (polling or statistics off), else 0.\n"
         "# TYPE varlmon_device_connected gauge\n";
    for (const DeviceMetrics &m : all)
        if (m.hasdevice)
            o += "varlmon_device_connected{device=\"" + m.name + "\"} " +
                 (m.terminal.connected ? "1\n" : "0\n");
    o += "# HELP varlmon_terminal_state The state in the terminal's status file: 1 for the "
         "state it gives, 0 for the others (all 0 without a file).\n"
         "# TYPE varlmon_terminal_state gauge\n";
    for (const DeviceMetrics &m : all) {
        if (!m.hasdevice) continue;
        for (TermState st : {TermState::polling, TermState::waiting, TermState::portrefused,
                             TermState::statoff, TermState::ending}) {
            const bool is = m.terminal.status && m.terminal.status->state == st;
            o += "varlmon_terminal_state{device=\"" + m.name + "\",state=\"" +
                 std::string(termstatename(st)) + "\"} " + (is ? "1\n" : "0\n");
        }
    }
}

// The metrics text of the devices gathered.
Answer metricstext(const std::vector<DeviceMetrics> &all, std::int64_t now) {
    Answer a;
    a.metrics = true;
    std::string &o = a.body;
    for (const Family &f : families) {
        o += std::string("# HELP ") + f.name + " " + f.help + "\n";
        o += std::string("# TYPE ") + f.name + " " + f.type + "\n";
        for (const DeviceMetrics &m : all) {
            if (f.needslast && !m.haslast) continue;
            if (!m.readable && std::string_view(f.name) != "varlmon_poller_current") continue;
            o += std::string(f.name) + "{device=\"" + m.name + "\"} ";
            char value[40];
            std::snprintf(value, sizeof value, "%.17g\n", f.value(m, now));
            o += value;
        }
    }
    terminaltext(o, all);
    return a;
}

} // namespace

Answer viewmetrics(const ApiSite &site, const ApiQuery &q, std::int64_t now) {
    std::vector<std::string> names;
    if (q.has("device")) {
        std::string label = q.get("device", "");
        if (!gooddevicelabel(label)) return failure(400, "bad device label");
        names.push_back(label);
    } else {
        names = listdevices(site);
    }
    // A listed device whose settings cannot be read (a folder the web server may not
    // enter, one removed meanwhile) does not take the others' metrics with it: it shows
    // as a poller that is not current, so the alert on that names it.
    std::vector<DeviceMetrics> all;
    for (const std::string &name : names) {
        Device d;
        if (loaddevice(site, name, d)) {
            all.push_back(devicemetrics(site, d, now));
            if (all.back().toolarge && q.has("device")) return toolarge(d.settings.logname);
        } else if (q.has("device")) {
            return hiddendevice(site, name) ? failure(403, "the device's settings cannot be read")
                                            : failure(404, "no such device");
        } else {
            DeviceMetrics m;
            m.name = name;
            m.readable = false;
            all.push_back(m);
        }
    }
    return metricstext(all, now);
}
