#!/usr/bin/env bash
# Runs every benchmark of the system side by side with its anchor (what a user would run
# instead, or the floor) on this machine and prints one table of ratios of medians.
#
#   scripts/bench.sh           full run: real input sizes, many runs, targets checked
#   scripts/bench.sh --quick   small inputs, few runs, targets not checked (smoke run)
#
# Logs are made by build/bin/genlog into build/bench-data/ (never committed).  Timings come
# from hyperfine; peak memory from /usr/bin/time; the terminal's CPU time from /proc.
# A program that is not built yet is skipped with a line saying so.  The exit status is 1
# when a benchmark could not run, and in the full run also when a target was missed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD

quick=0
for arg in "$@"; do
    case $arg in
    --quick) quick=1 ;;
    -h | --help)
        sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "bench: unknown argument '$arg' (try --help)" >&2
        exit 2
        ;;
    esac
done

build=${VARLMON_BUILD:-$root/build}
bin=$build/bin
jobs=$(nproc)

for tool in hyperfine rrdtool mawk /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing (scripts/deps.sh installs it)" >&2
        exit 1
    fi
done

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$build" -j"$jobs" >/dev/null || {
    echo "bench: the build failed" >&2
    exit 1
}

# ---- sizes and runs
if [ $quick -eq 1 ]; then
    mode=quick
    d1=1 d30=3 d365=10 dsum=30 # days in the inputs that stand for 1, 30 and 365 days
    dyears=200                 # and for three years of day ledger
    hfruns=(--warmup 1 --runs 3)
    memruns=3 idlesecs=3 floodsecs=3
else
    mode=full
    d1=1 d30=30 d365=365 dsum=365 dyears=1096
    hfruns=(--warmup 3 --min-runs 10)
    memruns=7 idlesecs=60 floodsecs=20
fi
w1=745 w30=21430 # rrdtool graph widths: as wide as the report's chart of 1 and 30 days
[ $quick -eq 1 ] && w30=$((d30 * 715 + 30))

data=$build/bench-data/$mode
mkdir -p "$data"
gendata() { # file, genlog arguments...: made again when genlog is newer
    local file=$data/$1
    shift
    if [ ! -s "$file" ] || [ "$bin/genlog" -nt "$file" ]; then
        "$bin/genlog" "$@" -o "$file.tmp" && mv "$file.tmp" "$file" || {
            echo "bench: genlog failed for $file" >&2
            exit 1
        }
    fi
}
gendata day1.log --days $d1 --seed 1
gendata day30.log --days $d30 --seed 30 --restarts 1
gendata day365.log --days $d365 --seed 365 --restarts 2
gendata sumout.dat --days $dsum --seed 365 --restarts 2 --sum
gendata years.log --days $dyears --interval 1200 --seed 3

work=$(mktemp -d /tmp/varlmon-bench-XXXXXX)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
log=$build/bench-data/bench-$mode.log
: >"$log"

# ---- result table
rows=()
failed=0
missed=0
info=0 # rows for information only: shown, not counted as targets
# row figure anchor value anchorvalue op target: adds a measured row; value / anchorvalue
# is the ratio, both as numbers in the same unit; $unit names it for the table.
row() {
    local r verdict=-
    r=$(mawk -v a="$3" -v b="$4" 'BEGIN { printf "%.3g", (b > 0 ? a / b : 0) }')
    if [ $quick -eq 0 ]; then
        if mawk -v r="$r" -v t="$6" -v op="$5" 'BEGIN { exit !(op == "<=" ? r <= t : r >= t) }'; then
            verdict=met
        else
            verdict=MISSED
            [ "$info" = 1 ] && verdict="missed (info)" || missed=1
        fi
    fi
    rows+=("| $1 | $(show "$3") | $2 | $(show "$4") | $r | $5 $6 | $verdict |")
    echo "bench: $1: ratio $r (target $5 $6)"
}
show() { # a number in $unit, as the table shows it
    case $unit in
    s) mawk -v s="$1" 'BEGIN { if (s >= 1) printf "%.2f s", s; else printf (s < 0.01 ? "%.2f ms" : "%.1f ms"), s * 1000 }' ;;
    *) mawk -v v="$1" -v u="$unit" 'BEGIN { printf (v >= 100 ? "%.0f %s" : "%.3g %s"), v, u }' ;;
    esac
}
skip() { # figure anchor reason
    rows+=("| $1 | - | $2 | - | skipped | - | $3 |")
    echo "bench: skipped: $1 ($3)"
}
fail() { # figure anchor reason
    rows+=("| $1 | - | $2 | - | FAILED | - | $3 |")
    echo "bench: FAILED: $1 ($3; details in $log)" >&2
    failed=1
}

# hf name command anchor [hyperfine options...]: times both; sets med1 and med2 (seconds).
hf() {
    local name=$1 cmd=$2 anchor=$3
    shift 3
    local csv=$work/$name.csv
    echo "== hyperfine $name" >>"$log"
    hyperfine -N --style basic "${hfruns[@]}" "$@" --export-csv "$csv" \
        -n system "$cmd" -n anchor "$anchor" >>"$log" 2>&1 || return 1
    med1=$(mawk -F, '$1 == "system" { print $4 }' "$csv")
    med2=$(mawk -F, '$1 == "anchor" { print $4 }' "$csv")
    [ -n "$med1" ] && [ -n "$med2" ]
}

median() { sort -n | mawk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# startserver probe start: a server on a free port.  For each of up to five random ports,
# "start PORT" starts it in the background; once a request of probe (a path) on that port
# is answered, srvport and srvpid say where it runs (both "" when it did not start).
startserver() {
    local probe=$1 start=$2 p i try
    srvport= srvpid=
    for try in 1 2 3 4 5; do
        p=$((20000 + RANDOM % 20000))
        "$start" "$p"
        srvpid=$!
        pids+=("$srvpid")
        for ((i = 0; i < 250; i++)); do
            "$bin/httpload" --port "$p" --clients 1 --seconds 0.01 "$probe" >/dev/null 2>&1 &&
                { srvport=$p; return 0; }
            kill -0 "$srvpid" 2>/dev/null || break
            sleep 0.02
        done
        kill "$srvpid" 2>/dev/null
        wait "$srvpid" 2>/dev/null
    done
    srvpid=
    return 1
}

# lighttpdhead dir port modules: the head of a lighttpd configuration for the benchmarks'
# servers: on 127.0.0.1:port with the modules given, dir/www as its documents, dir/cgi/
# under /cgi-bin/, its errors in dir/error.log.
lighttpdhead() {
    echo "server.modules = ($3)"
    echo "server.bind = \"127.0.0.1\""
    echo "server.port = $2"
    echo "server.document-root = \"$1/www\""
    echo "server.errorlog = \"$1/error.log\""
    echo "server.max-fds = 4096"
    echo "alias.url = (\"/cgi-bin/\" => \"$1/cgi/\")"
}


# The input a figure names; the quick run uses smaller logs and says so.
label() {
    case $1 in
    1) echo "1-day" ;;
    30) [ $quick -eq 1 ] && echo "$d30-day (quick; full: 30-day)" || echo "30-day" ;;
    365) [ $quick -eq 1 ] && echo "$d365-day (quick; full: 365-day)" || echo "365-day" ;;
    esac
}

# ---- report (plovix): requests in a directory with plovix.cfg and the logs, as the web
# server would start it (QUERY_STRING in the environment, the page on standard output).
cgi=$work/cgi
mkdir -p "$cgi" "$work/empty"
# Hard links (a copy where they cannot be made): the report takes no log through a
# symbolic link.
for f in day1.log day30.log day365.log sumout.dat; do
    ln -f "$data/$f" "$cgi/$f" 2>/dev/null || cp "$data/$f" "$cgi/$f"
done
printf '%s\n' logname=varlout.dat sumname=sumout.dat outpath=plovixout.gif \
    outvirtpath=/images/plovixout.gif qtime=120 bandwidth=64000 >"$cgi/plovix.cfg"
cp "$cgi/plovix.cfg" "$work/empty/plovix.cfg"

# request query expected-text: one request outside the timing, to see that it does the work.
request() {
    local out
    out=$(cd "$cgi" && QUERY_STRING=$1 "$plovix" 2>&1)
    echo "== plovix $1: ${out:0:600}" >>"$log"
    case $out in *"$2"*) return 0 ;; esac
    return 1
}

# rrdanchor days width: a round-robin database fed with the same counters in one batch
# update and graphed into a PNG of the given width; sets rrdcmd and rrdprep for hyperfine.
rrdanchor() {
    local n=$1 width=$2 dir=$work/rrd$1 t0 tn count
    mkdir -p "$dir"
    mawk -v rrd=1 -v out="$dir/updates" -f "$root/bench/scan.awk" "$cgi/day$n.log" || return 1
    t0=$(head -1 "$dir/updates" | cut -d: -f1)
    tn=$(tail -1 "$dir/updates" | cut -d: -f1)
    count=$(wc -l <"$dir/updates")
    rrdtool create "$dir/empty.rrd" --start $((t0 - 1)) --step 121 \
        DS:rx:COUNTER:300:0:U DS:tx:COUNTER:300:0:U "RRA:AVERAGE:0.5:1:$count" || return 1
    {
        echo "rrdtool update $dir/work.rrd $(tr '\n' ' ' <"$dir/updates")"
        echo "rrdtool graph $dir/out.png --full-size-mode -w $width -h 300 --start $t0" \
            "--end $tn -a PNG DEF:rx=$dir/work.rrd:rx:AVERAGE AREA:rx#FF0000 >/dev/null"
    } >"$dir/run.sh"
    rrdprep="cp $dir/empty.rrd $dir/work.rrd"
    rrdcmd="sh $dir/run.sh"
    $rrdprep && $rrdcmd >>"$log" 2>&1
}

# reportfigures: every figure of the report for the program $plovix, named with $tag.
reportfigures() {
    cd "$cgi" || exit 1
    unit=s
    for n in 1 30; do
        width=$([ "$n" = 1 ] && echo $w1 || echo $w30)
        target=$([ "$n" = 1 ] && echo 0.15 || echo 0.3)
        fig="CGI request, Rx load chart, $(label $n) log$tag"
        anc="rrdtool update + graph, ${width}x300 PNG"
        q="action=rxloaddyn&vgrid=on&hgrid=on&logfile=day$n.log"
        if ! request "$q" "<img"; then
            fail "$fig" "$anc" "plovix drew no chart"
        elif ! rrdanchor "$n" "$width"; then
            fail "$fig" "$anc" "rrdtool failed"
        elif ! QUERY_STRING=$q hf "rx$n" "$plovix" "$rrdcmd" --prepare "$rrdprep"; then
            fail "$fig" "$anc" "hyperfine failed"
        else
            row "$fig" "$anc" "$med1" "$med2" "<=" "$target"
        fi
    done

    fig="totalload request (scan, no image), $(label 30) log$tag"
    anc="mawk script extracting the same rows"
    q="action=totalload&time=12:00&logfile=day30.log"
    if ! request "$q" "Rx Bytes:"; then
        fail "$fig" "$anc" "plovix found no row"
    elif ! QUERY_STRING=$q hf scan "$plovix" \
        "mawk -v out=$work/rows.dat -f $root/bench/scan.awk $cgi/day30.log"; then
        fail "$fig" "$anc" "hyperfine failed"
    else
        row "$fig" "$anc" "$med1" "$med2" "<=" 0.13
    fi

    fig="start-up, empty query$tag"
    anc="cat /dev/null"
    cd "$work/empty" || exit 1
    if ! QUERY_STRING='' hf startup "$plovix" "cat /dev/null"; then
        fail "$fig" "$anc" "hyperfine failed"
    else
        row "$fig" "$anc" "$med1" "$med2" "<=" 3
    fi
    cd "$cgi" || exit 1

    fig="peak RSS, totalload request, $(label 365) log$tag"
    anc="the same on the 1-day log"
    peak() { # log: median peak RSS in KB of a totalload request on it
        local i
        for ((i = 0; i < memruns; i++)); do
            QUERY_STRING="action=totalload&time=12:00&logfile=$1" \
                /usr/bin/time -f %M -o "$work/rss" "$plovix" >/dev/null 2>>"$log" || return 1
            cat "$work/rss"
        done | median
    }
    if ! request "action=totalload&time=12:00&logfile=day365.log" "Rx Bytes:"; then
        fail "$fig" "$anc" "plovix found no row"
    elif ! big=$(peak day365.log) || ! small=$(peak day1.log); then
        fail "$fig" "$anc" "/usr/bin/time failed"
    else
        unit=KB
        row "$fig" "$anc" "$big" "$small" "<=" 1.2
        unit=s
    fi

    fig="summary chart, $dsum days from the sum file$tag"
    anc="the 1-day load chart"
    q="action=sumtotalload&days=$dsum&dates=on&hgrid=on"
    if ! request "$q" "<img"; then
        fail "$fig" "$anc" "plovix drew no summary chart"
    elif ! hf summary "env QUERY_STRING=$q $plovix" \
        "env QUERY_STRING=action=rxloaddyn&vgrid=on&hgrid=on&logfile=day1.log $plovix"; then
        fail "$fig" "$anc" "hyperfine failed"
    else
        row "$fig" "$anc" "$med1" "$med2" "<=" 2
    fi
    cd "$root" || exit 1
}

if [ ! -x "$bin/plovix" ]; then
    skip "CGI request, Rx load chart, 1-day log" "rrdtool update + graph, ${w1}x300 PNG" "plovix is not built yet"
    skip "CGI request, Rx load chart, $(label 30) log" "rrdtool update + graph, ${w30}x300 PNG" "plovix is not built yet"
    skip "totalload request (scan, no image), $(label 30) log" "mawk script extracting the same rows" "plovix is not built yet"
    skip "start-up, empty query" "cat /dev/null" "plovix is not built yet"
    skip "peak RSS, totalload request, $(label 365) log" "the same on the 1-day log" "plovix is not built yet"
    skip "summary chart, $dsum days from the sum file" "the 1-day load chart" "plovix is not built yet"
else
    plovix=$bin/plovix tag=
    reportfigures
    # A plovix that loads libgd as a shared library pays for about 56 libraries at every
    # start.  The same sources linked with the static libgd (a cache variable of the
    # build, no source change) show what that costs; these rows are for information and
    # do not count as targets.
    gda=$(pkg-config --variable=libdir gdlib 2>/dev/null)/libgd.a
    if ldd "$bin/plovix" | grep -q 'libgd\.so' && [ -f "$gda" ]; then
        static=$build/bench-static
        if cmake -S "$root" -B "$static" "${gen[@]}" -DBUILD_TESTING=OFF \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo "-Dpkgcfg_lib_GD_gd=$gda" >>"$log" 2>&1 &&
            cmake --build "$static" -j"$jobs" --target plovix >>"$log" 2>&1; then
            plovix=$static/bin/plovix tag=" [static libgd]" info=1
            reportfigures
            info=0
        else
            skip "plovix with libgd linked statically" "-" "that build failed (see $log)"
        fi
    fi
fi
cd "$root" || exit 1

# ---- terminal (dravik, with devsim on a pseudo-terminal)
# dravik runs unattended: its keys come from a fifo that this script writes, its console
# goes to a file, its settings point com1= at devsim's pty link.
trap '' PIPE # a write to the key fifo after dravik ended must not end this script
tick=$(getconf CLK_TCK)
cputicks() { mawk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; } # utime + stime
# terminal dir devsim-flags...: starts devsim and dravik in dir; sets devpid, dravpid and
# opens fd 7 on dravik's key fifo.  The script holds the fifo open for reading as well
# (fd 8, never read): dravik may end by itself (a receive overflow) before the keys that
# end it are written, and those writes then land in the fifo instead of failing with
# "Broken pipe".
terminal() {
    local dir=$1 i
    shift
    mkdir -p "$dir"
    local extra=()
    # ends devsim with this script, should the script die
    "$bin/devsim" --help 2>&1 | grep -q -- --with-parent && extra=(--with-parent)
    "$bin/devsim" --link "$dir/tty" "${extra[@]}" "$@" >"$dir/devsim.out" 2>&1 &
    devpid=$!
    pids+=("$devpid")
    for ((i = 0; i < 500; i++)); do [ -L "$dir/tty" ] && break; sleep 0.02; done
    printf '%s\n' port=1 "com1=$dir/tty" logname=varlout.dat sumname=sumout.dat logpath= \
        devname=wan/WAN01 qtime=120 >"$dir/dravik.cfg"
    mkfifo "$dir/keys"
    (cd "$dir" && exec "$bin/dravik" <keys >console.out 2>console.err) &
    dravpid=$!
    pids+=("$dravpid")
    exec 8<>"$dir/keys" 7>"$dir/keys"
}
# endterminal dir: ESC to dravik, waits for its end, stops devsim; 0 when dravik said Bye.
endterminal() {
    local i
    printf '\033' >&7
    exec 7>&- 8<&-
    for ((i = 0; i < 500; i++)); do kill -0 "$dravpid" 2>/dev/null || break; sleep 0.02; done
    kill "$dravpid" "$devpid" 2>/dev/null
    wait "$dravpid" "$devpid" 2>/dev/null
    echo "== dravik in $1: $(tr -d '\r' <"$1/console.err" | tr '\n' ' ')" >>"$log"
    grep -q "Program terminated. Bye." "$1/console.err"
}

fig="terminal idle, CPU time over ${idlesecs} s, quiet device"
anc="wall time"
if [ ! -x "$bin/dravik" ] || [ ! -x "$bin/devsim" ]; then
    skip "$fig" "$anc" "dravik or devsim is not built yet"
else
    terminal "$work/idle" --quiet
    printf '\r$stat on\r' >&7
    sleep 1 # past the start-up
    if c0=$(cputicks "$dravpid"); then
        sleep "$idlesecs"
        c1=$(cputicks "$dravpid")
    fi
    if endterminal "$work/idle" && [ -n "${c1:-}" ]; then
        unit=s
        row "$fig" "$anc" "$(mawk -v a="$c0" -v b="$c1" -v t="$tick" 'BEGIN { print (b - a) / t }')" \
            "$idlesecs" "<=" 0.01
    else
        fail "$fig" "$anc" "dravik did not run and end normally"
    fi
fi

# Throughput: devsim floods the pty with filler lines at a rate, evenly (what is due is
# sent every millisecond); the rate doubles from 100 x the line rate until dravik
# overflows its receive ring.  The figure is what dravik showed and logged per second at the highest
# rate that it took without an overflow.
fig="terminal throughput, devsim flooding the pty"
anc="line rate 9600 bit/s = 960 B/s"
if [ ! -x "$bin/dravik" ] || [ ! -x "$bin/devsim" ]; then
    skip "$fig" "$anc" "dravik or devsim is not built yet"
else
    best=0 ok=1 rungs=0
    maxrungs=$([ $quick -eq 1 ] && echo 2 || echo 6)
    for ((rate = 96000; rungs < maxrungs; rate *= 2, rungs++)); do
        dir=$work/flood$rate
        bytes=$((rate * floodsecs))
        terminal "$dir" --flood "$bytes" --flood-at 0 --flood-rate "$rate"
        printf '$stat on\r' >&7
        sleep 0.5
        t0=$(date +%s.%N)
        printf '\r' >&7 # the first line sent to devsim starts the flood
        deadline=$((SECONDS + 3 * floodsecs + 10))
        while kill -0 "$dravpid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
            # the last bytes stay in dravik's 512-byte log buffer until it ends
            [ "$(stat -c %s "$dir/varlout.dat" 2>/dev/null || echo 0)" -ge $((bytes - 1024)) ] && break
            sleep 0.02
        done
        t1=$(date +%s.%N)
        if ! endterminal "$dir"; then
            if grep -q "Buffer overflow error." "$dir/console.err"; then
                echo "bench: throughput: dravik overflowed at $rate B/s" >>"$log"
            else
                ok=0
            fi
            break
        fi
        got=$(stat -c %s "$dir/varlout.dat")
        if [ "$got" -lt $((bytes - 1024)) ]; then
            echo "bench: throughput: only $got of $bytes bytes logged at $rate B/s" >>"$log"
            break
        fi
        best=$(mawk -v n="$got" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", n / (b - a) }')
        rm -f "$dir/varlout.dat" "$dir/console.out"
    done
    if [ $ok -eq 1 ] && [ "$best" != 0 ]; then
        unit=B/s
        row "$fig" "$anc" "$best" 960 ">=" 100
        unit=s
    elif [ $ok -eq 1 ]; then
        unit=B/s
        row "$fig" "$anc" 0 960 ">=" 100
        unit=s
    else
        fail "$fig" "$anc" "dravik did not run and end normally"
    fi
fi

fig="day rollover, summary extraction, $(label 30) log"
anc="cat of the same file"
if [ ! -x "$bin/bench-savesum" ]; then
    skip "$fig" "$anc" "the terminal's library is not built yet"
else
    rm -f "$work/sum.out"
    "$bin/bench-savesum" "$data/day30.log" "$work/sum.out"
    if ! tail -c 20 "$work/sum.out" | grep -q "bcc> "; then
        fail "$fig" "$anc" "savesum appended no record"
    elif ! hf rollover "$bin/bench-savesum $data/day30.log $work/sum.out" "cat $data/day30.log" \
        --prepare "rm -f $work/sum.out"; then
        fail "$fig" "$anc" "hyperfine failed"
    else
        unit=s
        row "$fig" "$anc" "$med1" "$med2" "<=" 3
    fi
fi

# ---- JSON interface and metrics (plovapi)
# plovapi answers from the logs without a history file or a lock.  Its views read a
# day's log (the series), only the tail of the active log (the latest record; on the
# 30-day log, so that the tail read shows) or the whole active log (a scrape; the active
# log holds a day at most); each is timed in one hyperfine run beside the report's scan of
# the same file (a totalload request) and beside cat of it, all three started through
# env alike.  Then requests per second through lighttpd with 16 clients
# (bench/httpload), JSON requests against chart requests, and chart requests with 16
# clients against one.
api=$work/api
# hf3 name command scan cat: times the three side by side; sets med1, med2 and med3.
hf3() {
    local name=$1 csv=$work/$1.csv
    echo "== hyperfine $name" >>"$log"
    hyperfine -N --style basic "${hfruns[@]}" --export-csv "$csv" \
        -n system "$2" -n scan "$3" -n cat "$4" >>"$log" 2>&1 || return 1
    med1=$(mawk -F, '$1 == "system" { print $4 }' "$csv")
    med2=$(mawk -F, '$1 == "scan" { print $4 }' "$csv")
    med3=$(mawk -F, '$1 == "cat" { print $4 }' "$csv")
    [ -n "$med1" ] && [ -n "$med2" ] && [ -n "$med3" ]
}
# figure|query|what the answer holds|log (day1 or day30)|target against the scan|and cat
apiviews=("JSON day series (view=polls), 1-day log|view=polls&device=day&log=day1.log|\"polls\":[{|day1|1.5|3"
    "JSON latest record (view=latest), $(label 30) active log|view=latest&device=month|\"rx\":{\"bytes\"|day30|0.5|1"
    "metrics scrape (view=metrics), 1-day active log|view=metrics&device=day|varlmon_rx_bytes_total{|day1|1.5|3")
if [ ! -x "$bin/plovapi" ] || [ ! -x "$bin/plovix" ]; then
    for v in "${apiviews[@]}"; do
        IFS='|' read -r fig _ <<<"$v"
        skip "$fig" "report scan (totalload) of the same file" "plovapi or plovix is not built yet"
    done
else
    # Two devices, "day" (active log: the 1-day log) and "month" (the 30-day log).  Their
    # logs are copies: the interface reads regular files only, no links.
    for d in day:day1 month:day30; do
        mkdir -p "$api/devs/${d%%:*}" "$api/${d%%:*}"
        cp "$data/${d#*:}.log" "$api/${d%%:*}/${d#*:}.log"
        cp "$data/${d#*:}.log" "$api/${d%%:*}/varlout.dat"
        printf '%s\n' "logpath=$api/${d%%:*}/" logname=varlout.dat sumname=sumout.dat qtime=120 \
            bandwidth=64000 >"$api/devs/${d%%:*}/plovix.cfg"
    done
    # plovapi.cfg beside plovix.cfg, as in the package's CGI directory
    printf 'devices=%s/devs/\n' "$api" >"$cgi/plovapi.cfg"
    cd "$cgi" || exit 1
    unit=s
    for v in "${apiviews[@]}"; do
        IFS='|' read -r fig q want file t2 t3 <<<"$v"
        out=$(QUERY_STRING=$q "$bin/plovapi" 2>&1)
        echo "== plovapi $q: ${out:0:600}" >>"$log"
        anc2="report scan (totalload) of the same file" anc3="cat of the same file"
        scanq="action=totalload&time=12:00&logfile=$file.log"
        if [[ $out != *"$want"* ]]; then
            fail "$fig" "$anc2" "plovapi gave no such answer"
        elif ! request "$scanq" "Rx Bytes:"; then
            fail "$fig" "$anc2" "plovix found no row"
        elif ! hf3 "api-${q%%&*}" "env QUERY_STRING=$q $bin/plovapi" \
            "env QUERY_STRING=$scanq $bin/plovix" "env QUERY_STRING=$q cat $cgi/$file.log"; then
            fail "$fig" "$anc2" "hyperfine failed"
        else
            row "$fig" "$anc2" "$med1" "$med2" "<=" "$t2"
            row "$fig" "$anc3" "$med1" "$med3" "<=" "$t3"
        fi
    done
    cd "$root" || exit 1
fi

# The same work inside one process (bench-api, Google Benchmark), without the process
# start: the views answered into memory beside the report's scan of the same file.
if [ ! -x "$bin/bench-api" ]; then
    skip "in one process: JSON day series, 1-day log" "scan of the same file, in one process" \
        "bench-api is not built (libbenchmark-dev missing?)"
else
    gbflags=(--benchmark_format=csv --benchmark_report_aggregates_only=true)
    if [ $quick -eq 1 ]; then
        gbflags+=(--benchmark_min_time=0.05 --benchmark_repetitions=3)
    else
        gbflags+=(--benchmark_repetitions=7)
    fi
    gb() { # log: runs bench-api on it; sets gb_Series, gb_Latest, ... (median, ms)
        local csv=$work/gb.csv name
        "$bin/bench-api" "$1" "${gbflags[@]}" >"$csv" 2>>"$log" || return 1
        cat "$csv" >>"$log"
        for name in Series Latest Scrape Scan Read; do
            printf -v "gb_$name" '%s' "$(mawk -F, -v n="\"${name}_median\"" '$1 == n { print $3 / 1000 }' "$csv")"
            [ -n "$(eval echo "\$gb_$name")" ] || return 1
        done
    }
    anc="report scan of the same file, in one process"
    unit=s
    if ! gb "$data/day1.log"; then
        fail "in one process: JSON day series, 1-day log" "$anc" "bench-api failed"
    else
        row "in one process: JSON day series (view=polls), 1-day log" "$anc" "$gb_Series" "$gb_Scan" "<=" 1.5
        row "in one process: metrics scrape (view=metrics), 1-day active log" "$anc" "$gb_Scrape" "$gb_Scan" "<=" 1.5
        info=1
        row "in one process: JSON day series (view=polls), 1-day log" "reading the file (fread)" "$gb_Series" "$gb_Read" "<=" 50
        info=0
    fi
    if ! gb "$data/day30.log"; then
        fail "in one process: JSON latest record, $(label 30) active log" "$anc" "bench-api failed"
    else
        row "in one process: JSON latest record (view=latest), $(label 30) active log" "$anc" "$gb_Latest" "$gb_Scan" "<=" 0.05
    fi
fi

# The day ledger's cost (bench-ledger, Google Benchmark): the metrics of a device with a
# year of ledger rows against one with a single day, the same active log; the totals by
# year over three years of ledger (the last 180 days with their daily logs, 1200 s polls)
# against the latest record of that device.
if [ ! -x "$bin/bench-ledger" ]; then
    skip "in one process: metrics, $(label 365) ledger" "the same with 1 day" \
        "bench-ledger is not built (libbenchmark-dev missing?)"
else
    csv=$work/ledger.csv
    if ! "$bin/bench-ledger" "$data/day365.log" "$data/years.log" "${gbflags[@]}" >"$csv" 2>>"$log"; then
        fail "in one process: metrics, $(label 365) ledger" "the same with 1 day" "bench-ledger failed"
    else
        cat "$csv" >>"$log"
        for name in MetricsDay MetricsYear TotalsYears Latest; do
            printf -v "gl_$name" '%s' "$(mawk -F, -v n="\"${name}_median\"" '$1 == n { print $3 / 1000 }' "$csv")"
        done
        unit=s
        row "in one process: metrics (view=metrics), $(label 365) ledger" \
            "the same with 1 day of ledger, the same active log" "$gl_MetricsYear" "$gl_MetricsDay" "<=" 1.2
        yl=$([ $quick -eq 1 ] && echo "$dyears days (quick; full: 3 years)" || echo "3 years")
        row "in one process: totals by year (view=totals&by=year), $yl of day ledger" \
            "view=latest of the same device" "$gl_TotalsYears" "$gl_Latest" "<=" 2
    fi
fi

# Requests per second through lighttpd: each CGI request is a process start; neither the
# JSON interface nor the report takes a lock (each chart request writes its history file
# under a name of its own), so requests of both run on all cores at once.
rpsecs=$([ $quick -eq 1 ] && echo 2 || echo 10)
fig1="JSON requests/s through lighttpd, 16 clients (view=latest)"
anc1="chart requests/s, 16 clients (rxloaddyn, 1-day log)"
fig2="JSON requests/s through lighttpd, 16 clients (view=polls, 1-day log)"
fig3="JSON requests/s, 16 clients (view=latest)"
anc3="the same with 1 client"
fig5="chart requests/s, 16 clients (rxloaddyn, 1-day log)"
# 5 on a machine of 10 cores or more; a smaller one cannot run 16 at once: half its cores.
charttarget=$((jobs >= 10 ? 5 : jobs / 2 > 1 ? jobs / 2 : 1))
aim=$((1000 * jobs / 15))
anc4="1000/s on 15 cores, scaled to $jobs: $aim/s"
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
if [ ! -x "$bin/plovapi" ] || [ ! -x "$bin/plovix" ] || [ ! -x "$bin/httpload" ]; then
    skip "$fig1" "$anc1" "plovapi, plovix or httpload is not built yet"
elif [ ! -x "$lighttpd" ]; then
    skip "$fig1" "$anc1" "lighttpd is not installed"
else
    mkdir -p "$api/www" "$api/cgi" "$api/images"
    cp "$cgi/plovapi.cfg" "$api/cgi/"
    ln -sf "$bin/plovapi" "$api/cgi/plovapi"
    ln -sf "$bin/plovix" "$api/cgi/plovix"
    printf '%s\n' "logpath=$api/day/" logname=varlout.dat sumname=sumout.dat \
        "outpath=$api/images/plovixout.gif" outvirtpath=/images/plovixout.gif qtime=120 \
        bandwidth=64000 >"$api/cgi/plovix.cfg"
    cgiserver() { # port
        {
            lighttpdhead "$api" "$1" '"mod_alias", "mod_cgi"'
            echo "\$HTTP[\"url\"] =~ \"^/cgi-bin/(plovapi|plovix)\$\" { cgi.assign = (\"\" => \"\") }"
        } >"$api/lighttpd.conf"
        "$lighttpd" -D -f "$api/lighttpd.conf" >>"$log" 2>&1 &
    }
    startserver "/cgi-bin/plovapi?view=devices" cgiserver
    port=$srvport webpid=$srvpid
    rate() { # clients path: requests per second, "" when any failed
        local out st
        out=$("$bin/httpload" --port "$port" --clients "$1" --seconds "$rpsecs" "$2")
        st=$?
        echo "== httpload $1 $2: $out" >>"$log"
        [ $st -eq 0 ] && mawk '{ print $8 }' <<<"$out"
    }
    if [ -z "$webpid" ]; then
        fail "$fig1" "$anc1" "lighttpd did not start (see $api/error.log)"
    elif ! latest=$(rate 16 "/cgi-bin/plovapi?view=latest&device=day") || [ -z "$latest" ] ||
        ! polls=$(rate 16 "/cgi-bin/plovapi?view=polls&device=day&log=day1.log") || [ -z "$polls" ] ||
        ! chart=$(rate 16 "/cgi-bin/plovix?action=rxloaddyn&logfile=day1.log") || [ -z "$chart" ] ||
        ! single=$(rate 1 "/cgi-bin/plovapi?view=latest&device=day") || [ -z "$single" ] ||
        ! chart1=$(rate 1 "/cgi-bin/plovix?action=rxloaddyn&logfile=day1.log") || [ -z "$chart1" ]; then
        fail "$fig1" "$anc1" "a request failed (see $log)"
    else
        unit=req/s
        # Chart requests no longer take turns on a lock: against them the JSON interface
        # is one CGI program against another, a figure for information.
        info=1
        row "$fig1" "$anc1" "$latest" "$chart" ">=" 4
        row "$fig2" "$anc1" "$polls" "$chart" ">=" 2
        info=0
        row "$fig1" "$anc4" "$latest" "$aim" ">=" 1
        row "$fig5" "$anc3" "$chart" "$chart1" ">=" "$charttarget"
        info=1
        row "$fig3" "$anc3" "$latest" "$single" ">=" $((jobs < 8 ? jobs / 2 : 4))
        info=0
        unit=s
    fi
    [ -n "$webpid" ] && kill "$webpid" 2>/dev/null
fi

# The fleet overview: one view=fleet answer for 200 devices, each with a whole day of polls
# in its active log (today's, so every device's day is read) and the terminal's status
# file, and the overview page that shows that answer in chromium (fleet.html and its
# files, the answer from a file).  Both against the aim of one second.
fleetn=$([ $quick -eq 1 ] && echo 20 || echo 200)
fig1="view=fleet, $fleetn devices with a day of polls each$([ $quick -eq 1 ] && echo ' (quick; full: 200)')"
fig2="the overview page (fleet.html) of that answer, in chromium, to its table"
anc="one second (the aim)"
if [ ! -x "$bin/plovapi" ] || [ ! -x "$bin/genlog" ]; then
    skip "$fig1" "$anc" "plovapi or genlog is not built yet"
else
    fleet=$work/fleet
    mkdir -p "$fleet/devs" "$fleet/logs"
    midnight=$(( $(date -u +%s) / 86400 * 86400 ))
    "$bin/genlog" --days 1 --interval 120 --start "$midnight" --seed 7 -o "$fleet/today.log"
    for i in $(seq -w 1 "$fleetn"); do
        mkdir -p "$fleet/devs/dev$i" "$fleet/logs/dev$i"
        printf 'logpath=%s/\nqtime=120\nbandwidth=64000\n' "$fleet/logs/dev$i" >"$fleet/devs/dev$i/plovix.cfg"
        # A hard link is a regular file to the log reader, as a copy, without the space.
        ln "$fleet/today.log" "$fleet/logs/dev$i/varlout.dat" 2>/dev/null ||
            cp "$fleet/today.log" "$fleet/logs/dev$i/varlout.dat"
        printf 'state=polling\nsince=%s\nheartbeat=%s\npath=/dev/ttyUSB0\nreason=\n' \
            "$midnight" "$(date -u +%s)" >"$fleet/logs/dev$i/terminal.status"
    done
    printf 'devices=devs\n' >"$fleet/plovapi.cfg"
    (cd "$fleet" && TZ=UTC QUERY_STRING=view=fleet "$bin/plovapi" | sed '1,/^$/d' >"$fleet/answer.json")
    echo "== plovapi view=fleet: $(head -c 600 "$fleet/answer.json")" >>"$log"
    if ! grep -q '"rxhours":\[[0-9]' "$fleet/answer.json"; then
        fail "$fig1" "$anc" "plovapi gave no day of polls"
    elif ! (cd "$fleet" && hyperfine -N --style basic "${hfruns[@]}" --export-csv "$work/fleet.csv" \
        -n fleet "env TZ=UTC QUERY_STRING=view=fleet $bin/plovapi" >>"$log" 2>&1); then
        fail "$fig1" "$anc" "hyperfine failed"
    else
        unit=s
        row "$fig1" "$anc" "$(mawk -F, '$1 == "fleet" { print $4 }' "$work/fleet.csv")" 1 "<=" 1
    fi
    chrome=$(command -v chromium || true)
    if [ -z "$chrome" ] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        skip "$fig2" "$anc" "chromium, node or npm is missing (scripts/deps.sh)"
    else
        runner=$build/web-bench
        mkdir -p "$runner"
        cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$root/tests/web/chromium.mjs" \
            "$root/bench/fleet_page.mjs" "$runner/"
        if ! (cd "$runner" && npm ci --no-audit --no-fund --loglevel=error >>"$log" 2>&1); then
            fail "$fig2" "$anc" "npm ci failed"
        elif ! page=$(cd "$runner" && node fleet_page.mjs "$root/web/site" "$fleet/answer.json" "$chrome" \
            "$([ $quick -eq 1 ] && echo 3 || echo 9)" 2>>"$log"); then
            fail "$fig2" "$anc" "the page did not show its table"
        else
            unit=s
            row "$fig2" "$anc" "$page" 1 "<=" 1
        fi
    fi
fi

# ---- plovapi as a FastCGI server: lighttpd starts 4 processes of it (mod_fastcgi with
# bin-path), each answering request after request with what it read kept by the keys of
# the files.  Beside it in the same server: the same program as a CGI and the same
# answer as a static file, 16 clients each for requests a second and the 99th percentile
# of the request time (httpload).  The clients keep their connections alive, as the
# dashboard's page and a Prometheus scrape do (the JSON interface's callers); the same
# with a new connection a request, as a single page request makes it, is shown beside.
# Each figure is the median of three runs taken in turn with the others, so that a change
# of the machine's load falls on all of them alike.  Then the metrics of 50 devices with
# a 1-day active log each, warm (the processes have read the logs before), one client,
# beside a scrape of node_exporter (Debian's prometheus-node-exporter, its default
# collectors), both the median time of a request over HTTP.
fcgi=$work/fcgi
figf1="latest, FastCGI / CGI, 16 clients"
figf2="latest, FastCGI / CGI, 16 clients, p99"
figf3="latest, FastCGI / static file, 16 clients"
figf4="metrics of 50 devices, warm / node_exporter scrape"
exporter=$(command -v prometheus-node-exporter || echo /usr/bin/prometheus-node-exporter)
lighttpd=${lighttpd:-$(command -v lighttpd || echo /usr/sbin/lighttpd)}
if [ ! -x "$bin/plovapi" ] || [ ! -x "$bin/httpload" ]; then
    skip "$figf1" "CGI" "plovapi or httpload is not built yet"
elif [ ! -x "$lighttpd" ]; then
    skip "$figf1" "CGI" "lighttpd is not installed"
else
    mkdir -p "$fcgi/www" "$fcgi/cgi" "$fcgi/devs"
    ln -sf "$bin/plovapi" "$fcgi/cgi/plovapi"
    printf 'devices=%s/devs/\n' "$fcgi" >"$fcgi/cgi/plovapi.cfg"
    for ((n = 1; n <= 50; n++)); do
        dev=$(printf 'dev%02d' $n)
        mkdir -p "$fcgi/devs/$dev" "$fcgi/logs/$dev"
        cp "$data/day1.log" "$fcgi/logs/$dev/varlout.dat"
        printf '%s\n' "logpath=$fcgi/logs/$dev/" logname=varlout.dat sumname=sumout.dat \
            qtime=120 bandwidth=64000 >"$fcgi/devs/$dev/plovix.cfg"
    done
    (cd "$fcgi/cgi" && QUERY_STRING="view=latest&device=dev01" "$bin/plovapi" | sed '1,/^$/d') \
        >"$fcgi/www/latest.json"
    fcgiserver() { # port
        {
            lighttpdhead "$fcgi" "$1" '"mod_alias", "mod_cgi", "mod_fastcgi"'
            echo "\$HTTP[\"url\"] == \"/cgi-bin/plovapi\" { cgi.assign = (\"\" => \"\") }"
            echo "\$HTTP[\"url\"] == \"/fcgi/plovapi\" { fastcgi.server = (\"/fcgi/plovapi\" => (("
            echo "  \"socket\" => \"$fcgi/plovapi.socket\", \"bin-path\" => \"$fcgi/cgi/plovapi\","
            echo "  \"max-procs\" => 4, \"check-local\" => \"disable\"))) }"
        } >"$fcgi/lighttpd.conf"
        "$lighttpd" -D -f "$fcgi/lighttpd.conf" >>"$log" 2>&1 &
    }
    startserver /latest.json fcgiserver
    fport=$srvport fpid=$srvpid
    load() { # clients seconds path [httpload options]: "rate p99 p50", "" when a request failed
        local out st
        out=$("$bin/httpload" --port "$fport" --clients "$1" --seconds "$2" "${@:4}" "$3")
        st=$?
        echo "== httpload $1 $3 ${*:4}: $out" >>"$log"
        [ $st -eq 0 ] && mawk '{ print $8, $12, $10 }' <<<"$out"
    }
    # rounds name clients seconds path [options]: three runs of each name in turn; sets
    # rate_NAME and p99_NAME to the medians; false when a request failed.
    rounds() {
        local round kind out names=() r=() q=()
        while [ $# -gt 0 ] && [ "$1" != -- ]; do names+=("$1"); shift; done
        shift
        local -A rates p99s
        for round in 1 2 3; do
            for kind in "${names[@]}"; do
                local -n args=args_$kind
                out=$(load "${args[@]}") && [ -n "$out" ] || return 1
                read -r r q _ <<<"$out"
                rates[$kind]+="$r "
                p99s[$kind]+="$q "
            done
        done
        for kind in "${names[@]}"; do
            printf -v "rate_$kind" '%s' "$(tr ' ' '\n' <<<"${rates[$kind]}" | grep . | median)"
            printf -v "p99_$kind" '%s' "$(tr ' ' '\n' <<<"${p99s[$kind]}" | grep . | median)"
        done
    }
    fsecs=$([ $quick -eq 1 ] && echo 1 || echo 5)
    latest="view=latest&device=dev01"
    args_fk=(16 "$fsecs" "/fcgi/plovapi?$latest" --keepalive)
    args_ck=(16 "$fsecs" "/cgi-bin/plovapi?$latest" --keepalive)
    args_sk=(16 "$fsecs" /latest.json --keepalive)
    args_fn=(16 "$fsecs" "/fcgi/plovapi?$latest")
    args_cn=(16 "$fsecs" "/cgi-bin/plovapi?$latest")
    if [ -z "$fport" ]; then
        fail "$figf1" "CGI" "lighttpd did not start (see $fcgi/error.log)"
    elif ! load 4 1 "/fcgi/plovapi?$latest" >/dev/null || ! rounds fk ck sk fn cn --; then
        fail "$figf1" "CGI" "a request failed (see $log)"
    else
        unit=req/s
        row "$figf1" "the same as a CGI (view=latest, 1-day log)" "$rate_fk" "$rate_ck" ">=" 5
        unit=s
        row "$figf2" "the CGI's p99" "$(mawk -v v="$p99_fk" 'BEGIN { print v / 1000 }')" \
            "$(mawk -v v="$p99_ck" 'BEGIN { print v / 1000 }')" "<=" 0.2
        unit=req/s
        row "$figf3" "the same answer as a static file" "$rate_fk" "$rate_sk" ">=" 0.2
        info=1
        row "$figf1, a new connection a request" "the same as a CGI" "$rate_fn" "$rate_cn" ">=" 5
        unit=s
        row "$figf2, a new connection a request" "the CGI's p99" \
            "$(mawk -v v="$p99_fn" 'BEGIN { print v / 1000 }')" \
            "$(mawk -v v="$p99_cn" 'BEGIN { print v / 1000 }')" "<=" 0.2
        info=0
    fi
    if [ -z "$fport" ]; then
        :
    elif [ ! -x "$exporter" ]; then
        skip "$figf4" "node_exporter scrape" "prometheus-node-exporter is not installed"
    else
        exporterserver() { "$exporter" --web.listen-address="127.0.0.1:$1" >>"$log" 2>&1 & }
        startserver /metrics exporterserver
        eport=$srvport epid=$srvpid
        # Warm: every process has read every log (4 processes, lighttpd picks among them).
        if [ -z "$eport" ]; then
            fail "$figf4" "node_exporter scrape" "node_exporter did not start"
        elif ! load 4 2 "/fcgi/plovapi?view=metrics" >/dev/null ||
            ! lm=$(load 1 "$((2 * fsecs))" "/fcgi/plovapi?view=metrics" --keepalive) ||
            [ -z "$lm" ] ||
            ! le=$(fport=$eport load 1 "$((2 * fsecs))" /metrics --keepalive) || [ -z "$le" ]; then
            fail "$figf4" "node_exporter scrape" "a request failed (see $log)"
        else
            read -r _ _ m50 <<<"$lm"
            read -r _ _ e50 <<<"$le"
            unit=s
            row "$figf4" "node_exporter scrape (median)" "$(mawk -v v="$m50" 'BEGIN { print v / 1000 }')" \
                "$(mawk -v v="$e50" 'BEGIN { print v / 1000 }')" "<=" 0.5
        fi
        kill "$epid" 2>/dev/null
    fi
    [ -n "$fpid" ] && kill "$fpid" 2>/dev/null
fi

# ---- the table (also kept in build/bench-data/table-<mode>.md)
{
    echo "Benchmarks ($mode run, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m))"
    [ $quick -eq 1 ] && echo "Quick run: small inputs and few runs; the targets are checked by the full run only."
    echo
    echo "| figure | value | anchor | anchor value | ratio | target | |"
    echo "|---|---|---|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
} >"$build/bench-data/table-$mode.md"
echo
cat "$build/bench-data/table-$mode.md"
[ $quick -eq 1 ] && exit $failed
[ $failed -eq 0 ] && [ $missed -eq 0 ]
