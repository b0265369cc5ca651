// The metrics view of the interface: the Prometheus text format (version 0.0.4), one
// family after the other, each with one sample per device.  The byte totals add every
// interval of the active statistics log by the counter rule; the device counters, the
// time of the last whole poll and the settings come from the log's last record and the
// device's settings.  A listed device whose settings cannot be read shows only as a
// poller that is not current.  Called by the request dispatch (apirequest).
#pragma once
#include <cstdint>

#include "api/apianswer.h"
#include "api/apidevice.h"
#include "api/apiquery.h"

// The metrics of the device the query names, or of every listed device.
Answer viewmetrics(const ApiSite &site, const ApiQuery &q, std::int64_t now);
