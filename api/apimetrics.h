// The metrics view of the interface: the Prometheus text format (version 0.0.4), one
// family after the other, each with one sample per device.  The byte totals count every
// byte since the device's first record on record: the rows of its day ledger, the
// interval across the last midnight and the active log's intervals (totals.h), so they
// run on across a rollover and fall only when data is lost.  The device counters and the
// time of the last whole poll come from the last record on record (the active log's, or
// the newest daily log's while the active log holds none), the rest from the device's
// settings.  A listed device whose settings cannot be read shows only as a
// poller that is not current.  Called by the request dispatch (apirequest).
#pragma once
#include <cstdint>

#include "api/apianswer.h"
#include "api/apidevice.h"
#include "api/apiquery.h"

// The metrics of the device the query names, or of every listed device.
Answer viewmetrics(const ApiSite &site, const ApiQuery &q, std::int64_t now);
