// The dashboard at the top of the start page. It reads the JSON interface plovapi
// (cgi-bin/plovapi, relative to the page, so the site works under any sub-path) and
// shows, for the device picked above it:
//   - now: the last poll interval's Rx and Tx load (percent and kbit/s) and the age of
//     that poll, read again every qtime seconds and changed in place;
//   - a day's chart: Rx and Tx per poll on a 00-24 h axis, the interval across the
//     midnight before it included, gaps left as gaps, with max / average / current and
//     the day's peak and 95th percentile; today's unless a day is picked; how many
//     intervals were left out as more than the channel carries;
//   - the days on record, with previous and next;
//   - average load and traffic per day, month or year from the day ledger
//     (view=totals); days before the first daily log from the sum file (view=sumdays).
// Each view links to the CSV of what it shows. Charts are drawn by uPlot (vendor/).
// Without plovapi the dashboard says so and the classic forms below it work as before.
// Dates are dd/mm/yyyy, times the browser's.
"use strict";

(function () {
  const API = "cgi-bin/plovapi";
  const RX = "#c62828";
  const TX = "#1f5fbf";

  const state = {
    device: null, // the label plovapi knows the device by
    generation: 0, // bumped on a device change: answers for an older one are dropped
    latest: null, // the last view=latest answer
    fetchedat: 0, // performance.now() when it came
    qtime: 0,
    days: [], // [{date, label, live}] oldest first; the day of the active log last
    dayskey: "",
    shown: "", // the date of the day whose chart is shown
    follow: true, // the shown day is the live one and moves on with it
    daychart: null,
    totalschart: null,
    by: "day", // the totals' period: day, month or year
    counts: { day: 31, month: 12, year: 5 }, // how many of each the totals show
    totalsasked: 0, // bumped by each totals request: only the newest answer is shown
    timer: 0,
    notice: "", // shown when there is no error to show: a device asked for that is not there
  };
  // The most periods of each kind the totals ask for.
  const MOST = { day: 366, month: 120, year: 30 };
  const UNITS = { day: ["day", "days"], month: ["month", "months"], year: ["year", "years"] };

  const $ = (id) => document.getElementById(id);
  const two = (n) => String(n).padStart(2, "0");
  const datestring = (d) => `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
  const timestring = (d) => `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  const fromunix = (t) => new Date(t * 1000);

  // "dd/mm/yyyy" as the local midnight that begins that day.
  function parsedate(text) {
    const m = /^(\d\d)\/(\d\d)\/(\d{4})$/.exec(text || "");
    return m ? new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1])) : null;
  }

  const percent = (v) => (v === null || v === undefined ? "–" : `${Number(v).toFixed(2)} %`);
  // A share of the channel as kbit/s at the device's bandwidth (bit/s).
  function kbps(share, bandwidth) {
    if (share === null || share === undefined || !bandwidth) return "–";
    return `${((share * bandwidth) / 100 / 1000).toFixed(1)} kbit/s`;
  }
  function bandwidthtext(bandwidth) {
    if (!bandwidth) return "–";
    return bandwidth % 1000 === 0 ? `${bandwidth / 1000} kbit/s` : `${bandwidth} bit/s`;
  }
  function bytestext(b) {
    if (b === null || b === undefined) return "–";
    const units = ["B", "kB", "MB", "GB", "TB"];
    let v = b;
    let u = 0;
    while (v >= 1000 && u < units.length - 1) {
      v /= 1000;
      u += 1;
    }
    return u === 0 ? `${v} B` : `${v.toFixed(v < 10 ? 2 : 1)} ${units[u]}`;
  }
  function agetext(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    if (s < 120) return `${s} s ago`;
    if (s < 7200) return `${Math.floor(s / 60)} min ${two(s % 60)} s ago`;
    if (s < 2 * 86400) return `${Math.floor(s / 3600)} h ${two(Math.floor(s / 60) % 60)} min ago`;
    return `${Math.floor(s / 86400)} days ago`;
  }
  function durationtext(seconds) {
    return seconds >= 120 ? `${Math.round(seconds / 60)} minutes` : `${seconds} seconds`;
  }

  function status(text) {
    $("status").textContent = text || state.notice;
  }

  // The interface's address for params, for the device shown.
  function apiurl(params) {
    const query = new URLSearchParams(params);
    if (state.device !== null) query.set("device", state.device);
    return `${API}?${query}`;
  }

  async function getjson(params) {
    const response = await fetch(apiurl(params), { cache: "no-store" });
    let body = null;
    try {
      body = await response.json();
    } catch (e) {
      throw new Error(`the JSON interface gave no JSON (HTTP ${response.status})`);
    }
    if (!response.ok) {
      const e = new Error(body && body.error ? body.error : `HTTP ${response.status}`);
      e.status = response.status;
      throw e;
    }
    return body;
  }

  // ---- now -------------------------------------------------------------------------

  function shownow() {
    const l = state.latest;
    if (!l) return;
    const view = $("now");
    for (const dir of ["rx", "tx"]) {
      const v = l.time === null || !l[dir] ? null : l[dir];
      $(`now-${dir}-share`).textContent = v ? percent(v.share) : "–";
      $(`now-${dir}-kbps`).textContent = v && v.kbps !== null ? `${Number(v.kbps).toFixed(1)} kbit/s` : "– kbit/s";
    }
    $("now-time").textContent = l.time === null ? "none yet" : `${datestring(fromunix(l.time))} ${timestring(fromunix(l.time))}`;
    $("now-bandwidth").textContent = bandwidthtext(l.bandwidth);
    $("now-qtime").textContent = l.qtime ? durationtext(l.qtime) : "–";
    view.dataset.time = l.time === null ? "" : String(l.time);
    $("now-gap").hidden = !(l.time !== null && l.gap);
    $("now-over").hidden = !(l.time !== null && !l.gap && l.over);
    showage();
  }

  // The age goes on counting between two readings, from the age plovapi gave.
  function showage() {
    const l = state.latest;
    if (!l) return;
    if (l.time === null || l.age === null || l.age === undefined) {
      $("now-age").textContent = "";
      $("now-stale").hidden = false;
      $("now").classList.add("isstale");
      return;
    }
    const age = l.age + (performance.now() - state.fetchedat) / 1000;
    $("now-age").textContent = agetext(age);
    const stale = l.stale || (l.qtime > 0 && age > 3 * l.qtime);
    $("now-stale").hidden = !stale;
    $("now").classList.toggle("isstale", stale);
  }

  async function readlatest(generation) {
    const l = await getjson({ view: "latest" });
    if (generation !== state.generation) return false;
    const changed = !state.latest || state.latest.time !== l.time;
    state.latest = l;
    state.fetchedat = performance.now();
    if (l.qtime > 0) state.qtime = l.qtime;
    shownow();
    return changed;
  }

  // Every qtime seconds: the latest record; after a new poll also the day list and,
  // when today's chart is shown, its polls.
  function schedule(generation) {
    clearTimeout(state.timer);
    const wait = Math.max(1, state.qtime || 60) * 1000;
    state.timer = setTimeout(async () => {
      try {
        if (await readlatest(generation)) {
          await readdays(generation);
          if (liveshown()) await readday(generation);
        }
        if (generation === state.generation) status("");
      } catch (e) {
        if (generation === state.generation) status(`Live view: ${e.message}`);
      }
      if (generation === state.generation) schedule(generation);
    }, wait);
  }

  // ---- a day's chart ---------------------------------------------------------------

  // uPlot draws on a canvas of a given width: the width of its box.
  function chartwidth(box) {
    return Math.max(200, Math.floor(box.clientWidth));
  }

  function hoursplits(midnight, width) {
    const step = width < 520 ? 6 : 3;
    const splits = [];
    for (let h = 0; h <= 24; h += step) {
      const t = new Date(midnight);
      t.setHours(h);
      splits.push(t.getTime() / 1000);
    }
    return splits;
  }

  function drawday(polls) {
    const box = $("day-chart");
    const midnight = parsedate(polls.date);
    const end = new Date(midnight);
    end.setDate(end.getDate() + 1);
    const x0 = midnight.getTime() / 1000;
    const x1 = end.getTime() / 1000;
    const xs = [];
    const rx = [];
    const tx = [];
    for (const p of polls.polls) {
      xs.push(p.time);
      // An interval over the channel's capacity is no figure: a gap in the lines.
      rx.push(p.gap || p.over ? null : p.rxshare);
      tx.push(p.gap || p.over ? null : p.txshare);
    }
    // The first interval is the one across the midnight before the day: it ends with
    // the day's first record, just after 00 h, and is drawn there.
    const data = [xs, rx, tx];
    const top = (u, min, max) => {
      const m = Math.max(5, max || 0);
      const nice = m <= 10 ? Math.ceil(m) : m <= 50 ? Math.ceil(m / 5) * 5 : Math.ceil(m / 10) * 10;
      return [0, Math.min(Math.max(nice, 5), Math.max(100, nice))];
    };
    const width = chartwidth(box);
    const opts = {
      width,
      height: 240,
      scales: { x: { time: true, range: () => [x0, x1] }, y: { range: top } },
      series: [
        { label: "time", value: (u, v) => (v === null ? "–" : timestring(fromunix(v))) },
        { label: "Rx", stroke: RX, width: 1.5, spanGaps: false, value: (u, v) => percent(v) },
        { label: "Tx", stroke: TX, width: 1.5, spanGaps: false, value: (u, v) => percent(v) },
      ],
      axes: [
        {
          splits: (u) => hoursplits(midnight, u.width),
          values: (u, splits) =>
            splits.map((s) => (s >= x1 ? "24" : two(fromunix(s).getHours()))),
          label: "hour",
          labelSize: 20,
        },
        {
          label: `% of ${bandwidthtext(polls.bandwidth)}`,
          labelSize: 20,
          size: 40,
        },
      ],
    };
    if (state.daychart) state.daychart.destroy();
    box.textContent = "";
    if (typeof uPlot !== "function") {
      box.textContent = "The chart library did not load.";
      state.daychart = null;
      return;
    }
    state.daychart = new uPlot(opts, data, box);
    box.uplot = state.daychart; // for a look from the browser's console (and the test)
  }

  // A share and, under it, its kbit/s at the channel's bandwidth, into a table cell.
  function sharecell(cell, share, bandwidth) {
    cell.textContent = "";
    const value = document.createElement("span");
    value.textContent = percent(share);
    const rate = document.createElement("small");
    rate.textContent = kbps(share, bandwidth);
    cell.append(value, document.createElement("br"), rate);
  }

  function showdaystats(polls, ledger) {
    for (const dir of ["rx", "tx"]) {
      const cells = document.querySelectorAll(`#day-stats tr.${dir} td`);
      const v = polls[dir] || {};
      ["max", "avg", "current"].forEach((key, i) => sharecell(cells[i], v[key], polls.bandwidth));
      const billing = document.querySelectorAll(`#day-billing tr.${dir} td`);
      sharecell(billing[0], ledger ? ledger[`${dir}peak`] : null, polls.bandwidth);
      sharecell(billing[1], ledger ? ledger[`${dir}p95`] : null, polls.bandwidth);
    }
    // Intervals that moved more than the channel carries: the device's counters jumped,
    // or bandwidth= in the report's settings is lower than the channel.
    const over = polls.polls.filter((p) => p.over).length;
    $("day-over").textContent = over === 0 ? "" :
      `${over} ${over === 1 ? "interval" : "intervals"} left out: more than ` +
      `${bandwidthtext(polls.bandwidth)} can carry in ${over === 1 ? "its" : "their"} time. ` +
      "The device's counters jumped, or bandwidth= in plovix.cfg may be set too low.";
    const gaps = polls.polls.filter((p) => p.gap);
    const text = $("day-gaps");
    const span = (p) => `${timestring(fromunix(p.time - p.seconds))}–${timestring(fromunix(p.time))}`;
    const list = (ps) => {
      const spans = ps.map(span);
      const more = spans.length > 12 ? ` and ${spans.length - 12} more` : "";
      return `${spans.slice(0, 12).join(", ")}${more}`;
    };
    const notes = [];
    if (gaps.length) notes.push(`Gaps (no whole poll, left blank in the chart): ${list(gaps)}.`);
    if (notes.length === 0) notes.push(polls.polls.length ? "No gaps." : "No polls on this day yet.");
    text.textContent = notes.join(" ");
  }

  // The day ledger's entry of a date (peak and 95th percentile), or null: the day's
  // totals counted back from today far enough to hold it.
  async function ledgerday(date) {
    const day = parsedate(date);
    if (!day) return null;
    const today = new Date();
    const back = Math.round((new Date(today.getFullYear(), today.getMonth(), today.getDate()) - day) / 86400000);
    if (back < 0 || back >= 10000) return null;
    let answer;
    try {
      answer = await getjson({ view: "totals", by: "day", count: String(back + 1) });
    } catch (e) {
      if (e.status === 404) return null;
      throw e;
    }
    return (answer.totals || []).find((e) => e.period === date) || null;
  }

  async function readday(generation) {
    const entry = state.days.find((d) => d.date === state.shown);
    if (!entry) return;
    const date = entry.date;
    let polls;
    try {
      polls = await getjson({ view: "polls", date });
    } catch (e) {
      // A terminal that has not written its first poll yet has no log of today.
      if (e.status !== 404 || !entry.live) throw e;
      polls = { date, polls: [], rx: {}, tx: {}, bandwidth: state.latest && state.latest.bandwidth };
    }
    const ledger = await ledgerday(date);
    if (generation !== state.generation || state.shown !== date) return;
    $("day-date").textContent = entry.live ? `${date} (today, live)` : date;
    $("day").dataset.day = date;
    $("day").dataset.live = entry.live ? "true" : "false";
    $("day-csv").href = apiurl({ view: "polls", date, format: "csv" });
    $("day-csv").setAttribute("download", `${state.device}-${date.split("/").reverse().join("-")}.csv`);
    drawday(polls);
    showdaystats(polls, ledger);
    markshown();
  }

  // ---- the days on record ---------------------------------------------------------

  const liveshown = () => state.days.some((d) => d.live && d.date === state.shown);

  async function readdays(generation) {
    const d = await getjson({ view: "days" });
    if (generation !== state.generation) return;
    // One entry per date: a day's variant logs are read together.
    const dates = [];
    for (const e of d.daily || []) if (!dates.includes(e.date)) dates.push(e.date);
    const first = d.active && d.active.first ? datestring(fromunix(d.active.first.time)) : "";
    const today = first || datestring(new Date());
    const days = dates.filter((date) => date !== today).map((date) => ({ date, label: date, live: false }));
    days.push({ date: today, label: first ? `${today}, today` : `${today}, today (no polls yet)`, live: true });
    const key = JSON.stringify(days);
    if (key === state.dayskey) return;
    state.dayskey = key;
    state.days = days;
    // Following the live day, the page moves on to the new one after midnight.
    if (state.follow || !days.some((e) => e.date === state.shown)) {
      state.shown = today;
      state.follow = true;
    }
    const list = $("day-list");
    list.textContent = "";
    // Newest first: today at the top.
    for (const e of days.slice().reverse()) {
      const li = document.createElement("li");
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = e.label;
      b.dataset.day = e.date;
      if (e.live) b.dataset.live = "true";
      b.addEventListener("click", () => show(e.date));
      li.append(b);
      list.append(li);
    }
    markshown();
  }

  function markshown() {
    const i = state.days.findIndex((e) => e.date === state.shown);
    for (const b of $("day-list").querySelectorAll("button")) {
      if (b.dataset.day === state.shown) b.setAttribute("aria-current", "date");
      else b.removeAttribute("aria-current");
    }
    $("day-prev").disabled = i <= 0;
    $("day-next").disabled = i < 0 || i >= state.days.length - 1;
  }

  async function show(date) {
    state.shown = date;
    state.follow = state.days.some((e) => e.live && e.date === date);
    markshown();
    try {
      await readday(state.generation);
    } catch (e) {
      status(`Day chart: ${e.message}`);
    }
  }

  function step(by) {
    const i = state.days.findIndex((e) => e.date === state.shown);
    const next = state.days[i + by];
    if (i >= 0 && next) show(next.date);
  }

  // ---- totals per day, month or year -----------------------------------------------

  function drawtotals(rows) {
    const box = $("totals-chart");
    const xs = rows.map((_, i) => i);
    const rx = rows.map((r) => r.rxshare);
    const tx = rows.map((r) => r.txshare);
    const label = (i) => (rows[i] ? rows[i].period : "");
    const width = chartwidth(box);
    const bars = (align) =>
      typeof uPlot === "function" && uPlot.paths && uPlot.paths.bars
        ? uPlot.paths.bars({ size: [0.42, 28], align })
        : undefined;
    const name = { day: "day", month: "month", year: "year" }[state.by];
    const opts = {
      width,
      height: 220,
      // Room on the right for half of the newest period's name.
      padding: [null, 36, null, null],
      scales: { x: { time: false, range: () => [-0.5, Math.max(rows.length, 1) - 0.5] }, y: { range: (u, min, max) => [0, Math.max(5, Math.ceil((max || 0) / 5) * 5)] } },
      series: [
        { label: name, value: (u, v) => (v === null ? "–" : label(v)) },
        { label: "Rx", stroke: RX, fill: RX, paths: bars(-1), points: { show: false }, value: (u, v) => percent(v) },
        { label: "Tx", stroke: TX, fill: TX, paths: bars(1), points: { show: false }, value: (u, v) => percent(v) },
      ],
      axes: [
        {
          // A name every few periods, as many as fit the plot, the newest always named.
          splits: (u) => {
            const plot = u.bbox.width > 0 ? u.bbox.width / uPlot.pxRatio : u.width - 60;
            const room = state.by === "year" ? 50 : state.by === "month" ? 70 : 90;
            const every = Math.max(1, Math.ceil(rows.length / Math.max(1, Math.floor(plot / room))));
            const s = [];
            for (let i = rows.length - 1; i >= 0; i -= every) s.unshift(i);
            return s;
          },
          values: (u, splits) => splits.map((i) => label(i)),
        },
        { label: `average % per ${name}`, labelSize: 20, size: 40 },
      ],
    };
    if (state.totalschart) state.totalschart.destroy();
    box.textContent = "";
    if (typeof uPlot !== "function") {
      box.textContent = "The chart library did not load.";
      state.totalschart = null;
      return;
    }
    state.totalschart = new uPlot(opts, [xs, rx, tx], box);
    box.uplot = state.totalschart;
  }

  // A period's figures in a table cell: the average share, the bytes under it, and for
  // a day of the ledger its peak and 95th percentile.
  function totalcell(row, dir) {
    const td = document.createElement("td");
    if (row[dir] === null || row[dir] === undefined) {
      td.textContent = "no data";
      return td;
    }
    const share = document.createElement("span");
    share.textContent = percent(row[`${dir}share`]);
    const bytes = document.createElement("small");
    bytes.className = "bytes";
    bytes.textContent = bytestext(row[dir]);
    td.append(share, document.createElement("br"), bytes);
    if (row[`${dir}peak`] !== undefined && row[`${dir}peak`] !== null) {
      const peak = document.createElement("small");
      peak.className = "peak";
      peak.textContent = `peak ${percent(row[`${dir}peak`])}`;
      const p95 = document.createElement("small");
      p95.className = "peak";
      p95.textContent = `95th ${percent(row[`${dir}p95`])}`;
      td.append(document.createElement("br"), peak, document.createElement("br"), p95);
    }
    return td;
  }

  function showtotals(rows, fromsum) {
    const [one, many] = UNITS[state.by];
    $("totals-unit").textContent = one;
    $("totals-count").textContent = String(rows.length);
    $("totals-units").textContent = rows.length === 1 ? one : many;
    $("totals-period").textContent = one;
    const notes = [];
    if (rows.length === 0) notes.push("No poll on record yet.");
    const empty = rows.filter((r) => r.rx === null).map((r) => r.period);
    if (empty.length) notes.push(`No data for ${empty.slice(0, 12).join(", ")}${empty.length > 12 ? ` and ${empty.length - 12} more` : ""}.`);
    if (fromsum.length) {
      const span = fromsum.length > 1 ? `${fromsum[0]} to ${fromsum[fromsum.length - 1]}` : fromsum[0];
      notes.push(`${span}: from the sum file's day records (marked *), before the first daily log.`);
    }
    $("totals-notes").textContent = notes.join(" ");
    const body = document.querySelector("#totals-table tbody");
    body.textContent = "";
    for (const r of rows.slice().reverse()) {
      const tr = document.createElement("tr");
      if (r.fromsum) tr.className = "fromsum";
      const th = document.createElement("th");
      th.scope = "row";
      th.textContent = r.fromsum ? `${r.period} *` : r.period;
      tr.append(th, totalcell(r, "rx"), totalcell(r, "tx"));
      body.append(tr);
    }
    drawtotals(rows);
  }

  // The days of the span before the ledger's first day, from the sum file: from its
  // first day with a figure on, none before (the sum file's first record has none).
  async function sumfallback(first, n) {
    let sums;
    try {
      sums = await getjson({ view: "sumdays", days: String(n) });
    } catch (e) {
      if (e.status === 404) return [];
      throw e;
    }
    const before = (sums.days || []).filter((d) => !first || parsedate(d.date) < first);
    const start = before.findIndex((d) => !d.missing && d.rx !== null);
    if (start < 0) return [];
    return before.slice(start).slice(-n).map((d) => ({
      period: d.date,
      rx: d.missing ? null : d.rx,
      tx: d.missing ? null : d.tx,
      rxshare: d.missing ? null : d.rxshare,
      txshare: d.missing ? null : d.txshare,
      fromsum: true,
    }));
  }

  async function readtotals(generation) {
    const by = state.by;
    state.totalsasked += 1;
    const asked = state.totalsasked;
    const field = $("totals-number");
    const n = Math.min(MOST[by], Math.max(1, Math.round(Number(field.value) || state.counts[by])));
    field.value = String(n);
    field.max = String(MOST[by]);
    state.counts[by] = n;
    $("totals-csv").href = apiurl({ view: "totals", by, count: String(n), format: "csv" });
    $("totals-csv").setAttribute("download", `${state.device}-${by}s.csv`);
    let answer;
    try {
      answer = await getjson({ view: "totals", by, count: String(n) });
    } catch (e) {
      // No log yet: nothing to show.
      if (e.status !== 404) throw e;
      answer = { totals: [] };
    }
    let rows = answer.totals || [];
    let fromsum = [];
    if (by === "day" && rows.length < n) {
      const earlier = await sumfallback(rows.length ? parsedate(rows[0].period) : null, n);
      fromsum = earlier.slice(-(n - rows.length));
      rows = [...fromsum, ...rows];
    }
    if (generation !== state.generation || asked !== state.totalsasked) return;
    $("totals").dataset.by = by;
    showtotals(rows, fromsum.map((r) => r.period));
  }

  // ---- devices ---------------------------------------------------------------------

  function usereport(device) {
    if (!device || !device.report) return;
    for (const form of document.querySelectorAll("form[target=answer]")) {
      form.setAttribute("action", device.report);
    }
  }

  async function start(devices) {
    state.generation += 1;
    const generation = state.generation;
    clearTimeout(state.timer);
    state.latest = null;
    state.dayskey = "";
    state.days = [];
    state.shown = "";
    state.follow = true;
    usereport(devices.find((d) => d.name === state.device));
    status("");
    try {
      await readlatest(generation);
      await readdays(generation);
      await Promise.all([readday(generation), readtotals(generation)]);
    } catch (e) {
      if (generation === state.generation) status(`Live view: ${e.message}`);
    }
    if (generation === state.generation) {
      $("dashboard").dataset.ready = "true";
      schedule(generation);
    }
  }

  async function setup() {
    const picker = $("device");
    let devices;
    try {
      devices = (await getjson({ view: "devices" })).devices || [];
    } catch (e) {
      status(`The live view needs the JSON interface (cgi-bin/plovapi): ${e.message}`);
      picker.textContent = "";
      return;
    }
    if (devices.length === 0) {
      status("No device is set up.");
      picker.textContent = "";
      return;
    }
    const wanted = new URLSearchParams(window.location.search).get("device");
    state.device = devices.some((d) => d.name === wanted) ? wanted : devices[0].name;
    if (wanted !== null && wanted !== state.device) state.notice = `No device "${wanted}": showing ${state.device}.`;
    picker.textContent = "";
    for (const d of devices) {
      const o = document.createElement("option");
      o.value = d.name;
      o.textContent = d.name;
      picker.append(o);
    }
    picker.value = state.device;
    picker.disabled = false;
    picker.addEventListener("change", () => {
      state.device = picker.value;
      state.notice = "";
      const url = new URL(window.location.href);
      url.searchParams.set("device", state.device);
      window.history.replaceState(null, "", url);
      start(devices);
    });
    $("day-prev").addEventListener("click", () => step(-1));
    $("day-next").addEventListener("click", () => step(1));
    const totals = () => readtotals(state.generation).catch((e) => status(`Totals: ${e.message}`));
    $("totals-number").addEventListener("change", totals);
    for (const radio of document.querySelectorAll('input[name="totals-by"]')) {
      radio.addEventListener("change", () => {
        if (!radio.checked) return;
        state.by = radio.value;
        $("totals-number").value = String(state.counts[state.by]);
        totals();
      });
    }
    // Charts follow the width of their box (a phone turned, a window resized).
    if (typeof ResizeObserver === "function") {
      for (const [id, key] of [["day-chart", "daychart"], ["totals-chart", "totalschart"]]) {
        const box = $(id);
        let last = box.clientWidth;
        new ResizeObserver(() => {
          const w = box.clientWidth;
          if (w === last || !state[key]) return;
          last = w;
          state[key].setSize({ width: chartwidth(box), height: state[key].height });
        }).observe(box);
      }
    }
    setInterval(showage, 1000);
    await start(devices);
  }

  document.addEventListener("DOMContentLoaded", setup);
})();
