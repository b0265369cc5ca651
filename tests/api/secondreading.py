#!/usr/bin/env python3
"""A second reading of what plovapi answers, for tests/api/test_ledger_logs.cpp.

  secondreading.py sums LOGDIR ACTIVE DAYS.json MONTHS.json YEARS.json
      reads the daily logs of LOGDIR (named ddmmyyyy.log, the month right-aligned) and
      the active log ACTIVE on its own: every record's counters (the 4th and the 10th
      line after its marker line, behind the first ":"), each day's bytes as the sum of
      the counters' movement modulo 2^32 from the record before (the last one of the day
      before for the day's first record; the active log's day is the date of its first
      marker).  The logs must hold no restart and no interval over capacity (genlog with
      its default load).  Then the days' sums by day, by month and by year against the
      totals that plovapi gave.
  secondreading.py csv TABLE.csv ANSWER.json LIST
      the CSV read by the csv module against the entries of ANSWER's list LIST.

Exit 0 when everything agrees; otherwise one line per difference and exit 1.
"""
import csv
import datetime
import json
import os
import re
import sys

NAME = re.compile(r"^(\d\d)( \d|\d\d)(\d{4})\.log$")


def records(path):
    """(marker, rx, tx) of every whole record of a log."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    lines = text.replace("\r\n", "\n").split("\n")
    out = []
    for i, line in enumerate(lines):
        at = line.rfind("time=")
        if at < 0 or not line[at + 5 : at + 6].isdigit():
            continue
        if i + 10 >= len(lines) - 1:
            continue  # cut short by the end of the file
        rx, tx = lines[i + 4], lines[i + 10]
        if ":" not in rx or ":" not in tx:
            continue
        marker = int(re.match(r"\d+", line[at + 5 :]).group(0))
        out.append((marker, int(rx.split(":", 1)[1]), int(tx.split(":", 1)[1])))
    return out


def daysums(logdir, active):
    logs = []
    for name in os.listdir(logdir):
        m = NAME.match(name)
        if m:
            day = datetime.date(int(m.group(3)), int(m.group(2)), int(m.group(1)))
            logs.append((day, os.path.join(logdir, name)))
    logs.sort()
    act = records(os.path.join(logdir, active))
    if act:
        first = datetime.datetime.fromtimestamp(act[0][0], datetime.timezone.utc).date()
        logs.append((first, None))
    sums = {}
    prev = None
    for day, path in logs:
        recs = records(path) if path else act
        rx = tx = 0
        for r in recs:
            if prev is not None:
                rx += (r[1] - prev[1]) % 2**32
                tx += (r[2] - prev[2]) % 2**32
            prev = r
        if recs:
            old = sums.get(day, (0, 0))
            sums[day] = (old[0] + rx, old[1] + tx)
    return sums


def compare(what, got, want, faults):
    if got != want:
        faults.append("%s: plovapi %r, second reading %r" % (what, got, want))


def sums(logdir, active, dayfile, monthfile, yearfile):
    faults = []
    days = daysums(logdir, active)
    bymonth, byyear = {}, {}
    for day, (rx, tx) in days.items():
        for table, key in ((bymonth, "%02d/%04d" % (day.month, day.year)), (byyear, "%04d" % day.year)):
            old = table.get(key, (0, 0, 0))
            table[key] = (old[0] + rx, old[1] + tx, old[2] + 1)
    for path, table in ((monthfile, bymonth), (yearfile, byyear)):
        with open(path) as f:
            entries = json.load(f)["totals"]
        listed = [e["period"] for e in entries if e["days"] > 0]
        compare(path + " periods with data", listed, sorted(table, key=lambda k: k[3:] + k[:2]), faults)
        for e in entries:
            want = table.get(e["period"], (None, None, 0))
            compare(e["period"], (e["rx"], e["tx"], e["days"]), want, faults)
    with open(dayfile) as f:
        entries = json.load(f)["totals"]
    seen = set()
    for e in entries:
        d, m, y = (int(x) for x in e["period"].split("/"))
        day = datetime.date(y, m, d)
        if e["days"] > 0:
            seen.add(day)
        compare(e["period"], (e["rx"], e["tx"]), days.get(day, (None, None)), faults)
    missing = sorted(set(days) - seen)
    extra = sorted(seen - set(days))
    if missing or extra:
        faults.append("days with data: %d only in the second reading (%s), %d only in plovapi (%s)"
                      % (len(missing), missing[:3], len(extra), extra[:3]))
    return faults


def csvcheck(csvfile, jsonfile, key):
    faults = []
    with open(jsonfile) as f:
        # Numbers as their text, so that 0.10 stays "0.10".
        entries = json.load(f, parse_float=str, parse_int=str)[key]
    with open(csvfile, newline="") as f:
        rows = list(csv.DictReader(f))
    compare("rows", len(rows), len(entries), faults)
    for i, (row, entry) in enumerate(zip(rows, entries)):
        compare("fields of row %d" % i, list(row), list(entry), faults)
        for name, value in entry.items():
            text = "" if value is None else ("true" if value is True else "false" if value is False else value)
            compare("row %d %s" % (i, name), row.get(name), text, faults)
    return faults


def main(argv):
    if len(argv) == 7 and argv[1] == "sums":
        faults = sums(*argv[2:])
    elif len(argv) == 5 and argv[1] == "csv":
        faults = csvcheck(*argv[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for f in faults[:20]:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
