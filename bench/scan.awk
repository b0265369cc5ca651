# The anchor of the scan benchmark: what a user would write with awk to get the report's
# delta rows from a statistics log.  A line holding "time=" starts a record; the 4th and
# the 10th line after it hold the receive and transmit counters behind their first ":".
# A counter that goes down keeps the old value, and the first record only sets the
# previous counters, as in the report's history file.
# Output: time rx rx-since-previous tx tx-since-previous, one row per record after the first.
# With -v rrd=1 it prints "time:rx:tx" instead, the arguments of an rrdtool update.
# With -v out=FILE the rows go into FILE, as the report writes its history file.
BEGIN { max = 4294967295; n = 0; count = 0; rxprev = 0; txprev = 0; if (out == "") out = "/dev/stdout" }
n > 0 {
    n++
    if (n == 5) rxline = $0
    else if (n == 11) { n = 0; take() }
    next
}
index($0, "time=") { t = substr($0, index($0, "=") + 1) + 0; n = 1 }
function take(   rc, tc, rx, tx) {
    rc = index(rxline, ":"); tc = index($0, ":")
    if (!rc || !tc) return
    rx = substr(rxline, rc + 1) + 0; tx = substr($0, tc + 1) + 0
    if (rx > max) rx = max
    if (tx > max) tx = max
    if (rrd) { printf "%.0f:%.0f:%.0f\n", t, rx, tx > out; return }
    if (rx < rxprev) rx = rxprev
    if (tx < txprev) tx = txprev
    if (count++ > 0) printf "%.0f %.0f %.0f %.0f %.0f\n", t, rx, rx - rxprev, tx, tx - txprev > out
    rxprev = rx; txprev = tx
}
