// The totals view: the device's traffic by day, month or year from its day ledger
// (ledger.h) and the active log's day, computed on request.  A period's bytes, seconds
// and days with data are the sums of its days; its shares are its bytes over what the
// channel carries in its seconds.  The list ends with the period of the request's date or
// of the newest data, whichever is later, reaches back count periods, and starts no
// earlier than the period of the first record on record; a period without data has null
// figures and 0 days.  Called by the request dispatch (apiviews) for view=totals, as JSON
// or CSV (apitable.h), and by the metrics for the byte totals since the first record.
#pragma once
#include <cstdint>
#include <vector>

#include "api/apianswer.h"
#include "api/apidevice.h"
#include "api/apiquery.h"
#include "api/dayrow.h"
#include "api/ledger.h"

// Every day on record of the device, oldest first: the ledger's rows and the active
// log's day (added to the row of its date when the ledger has one).
std::vector<DayRow> recordeddays(const ApiSite &site, const Device &d);

// The sums by year and month of every day on record (the ledger's, without reading its
// rows while it is up to date, and the active log's day).
LedgerSums recordedsums(const ApiSite &site, const Device &d);

// view=totals&by=day|month|year&count=N[&format=csv]; now: the request's real time.
Answer viewtotals(const ApiSite &site, const Device &d, const ApiQuery &q, std::int64_t now);
