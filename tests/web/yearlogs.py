#!/usr/bin/env python3
"""A year of a device's logs for the dashboard test, from bench/genlog.

    yearlogs.py GENLOG LOGDIR DAYS SUMDAYS INTERVAL

genlog writes one long log of DAYS + SUMDAYS days up to today (on the terminal's
clock: UTC in the test) with a poll every INTERVAL seconds and the sum file of those
days; this cuts it into one daily log per day as the terminal names them, keeping only
the last DAYS days before today (older daily logs were deleted, their sum records stay),
and today's polls up to now as the active log.
"""
import os
import re
import subprocess
import sys
import time

genlog, logdir, days, sumdays, interval = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
now = int(time.time())
today = now - now % 86400
start = today - (days + sumdays) * 86400
os.makedirs(logdir, exist_ok=True)
common = ["--start", str(start), "--interval", interval, "--seed", "7"]
log = subprocess.run([genlog, *common, "--days", str(days + sumdays + 1)], check=True,
                     capture_output=True).stdout
sums = subprocess.run([genlog, *common, "--days", str(days + sumdays), "--sum"], check=True,
                      capture_output=True).stdout
with open(os.path.join(logdir, "sumout.dat"), "wb") as f:
    f.write(sums)

marks = [(m.start(), int(m.group(1))) for m in re.finditer(rb"time=(\d+)\r\n", log)]
byday = {}
for i, (at, t) in enumerate(marks):
    if t > now:
        break
    end = marks[i + 1][0] if i + 1 < len(marks) else len(log)
    byday.setdefault(t - t % 86400, []).append(log[at:end])
for day, records in byday.items():
    if day < today - days * 86400:
        continue
    g = time.gmtime(day)
    name = "varlout.dat" if day == today else f"{g.tm_mday:02d}{g.tm_mon:2d}{g.tm_year}.log"
    with open(os.path.join(logdir, name), "wb") as f:
        f.write(b"".join(records))
