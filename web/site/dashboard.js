// The dashboard at the top of the start page. It reads the JSON interface plovapi
// (cgi-bin/plovapi, relative to the page, so the site works under any sub-path) and
// shows, for the device picked above it:
//   - now: the last poll interval's Rx and Tx load (percent and kbit/s) and the age of
//     that poll, read again every qtime seconds and changed in place;
//   - a day's chart: Rx and Tx per poll on a 00-24 h axis, gaps left as gaps, with
//     max / average / current; today's (the active log) unless a day is picked; how
//     many intervals were left out as more than the channel carries;
//   - the days on record, with previous and next;
//   - one bar pair per day for the last N days, from the sum file.
// Charts are drawn by uPlot (vendor/). Without plovapi the dashboard says so and the
// classic forms below it work as before. Dates are dd/mm/yyyy, times the browser's.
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
    days: [], // [{file, date, label}] oldest first; the active log last
    dayskey: "",
    shown: "active", // the log whose chart is shown: "active" or a daily log's file name
    daychart: null,
    totalschart: null,
    timer: 0,
    notice: "", // shown when there is no error to show: a device asked for that is not there
  };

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

  async function getjson(params) {
    const query = new URLSearchParams(params);
    if (state.device !== null) query.set("device", state.device);
    const response = await fetch(`${API}?${query}`, { cache: "no-store" });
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
          if (state.shown === "active") await readday(generation);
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

  function showdaystats(polls) {
    for (const dir of ["rx", "tx"]) {
      const cells = document.querySelectorAll(`#day-stats tr.${dir} td`);
      const v = polls[dir] || {};
      ["max", "avg", "current"].forEach((key, i) => {
        cells[i].textContent = "";
        const share = document.createElement("span");
        share.textContent = percent(v[key]);
        const rate = document.createElement("small");
        rate.textContent = kbps(v[key], polls.bandwidth);
        cells[i].append(share, document.createElement("br"), rate);
      });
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
    if (gaps.length === 0) {
      text.textContent = polls.polls.length ? "No gaps." : "No polls in this log yet.";
      return;
    }
    const spans = gaps.map((p) => `${timestring(fromunix(p.time - p.seconds))}–${timestring(fromunix(p.time))}`);
    const shown = spans.slice(0, 12).join(", ");
    const more = spans.length > 12 ? ` and ${spans.length - 12} more` : "";
    text.textContent = `Gaps (no whole poll, left blank in the chart): ${shown}${more}.`;
  }

  async function readday(generation) {
    let polls;
    try {
      polls = await getjson({ view: "polls", log: state.shown });
    } catch (e) {
      // A terminal that has not written its first poll yet has no active log.
      if (e.status !== 404 || state.shown !== "active") throw e;
      const today = datestring(new Date());
      polls = { file: "active", date: today, polls: [], rx: {}, tx: {}, bandwidth: state.latest && state.latest.bandwidth };
    }
    if (generation !== state.generation) return;
    const entry = state.days.find((d) => d.file === state.shown);
    $("day-date").textContent = state.shown === "active" ? `${polls.date || "–"} (today, live)` : polls.date;
    $("day").dataset.file = state.shown === "active" ? "active" : polls.file;
    if (entry) entry.date = polls.date;
    if (polls.date) drawday(polls);
    showdaystats(polls);
    markshown();
  }

  // ---- the days on record ----------------------------------------------------------

  async function readdays(generation) {
    const d = await getjson({ view: "days" });
    if (generation !== state.generation) return;
    const days = (d.daily || []).map((e) => ({ file: e.file, date: e.date }));
    const dates = new Map();
    for (const e of days) dates.set(e.date, (dates.get(e.date) || 0) + 1);
    for (const e of days) e.label = dates.get(e.date) > 1 ? `${e.date} (${e.file})` : e.date;
    const first = d.active && d.active.first ? datestring(fromunix(d.active.first.time)) : "";
    days.push({ file: "active", date: first, label: first ? `${first}, today` : `${datestring(new Date())}, today (no polls yet)` });
    const key = JSON.stringify(days);
    if (key === state.dayskey) return;
    state.dayskey = key;
    state.days = days;
    if (!days.some((e) => e.file === state.shown)) state.shown = "active";
    const list = $("day-list");
    list.textContent = "";
    // Newest first: today at the top.
    for (const e of days.slice().reverse()) {
      const li = document.createElement("li");
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = e.label;
      b.dataset.file = e.file;
      b.addEventListener("click", () => show(e.file));
      li.append(b);
      list.append(li);
    }
    markshown();
  }

  function markshown() {
    const i = state.days.findIndex((e) => e.file === state.shown);
    for (const b of $("day-list").querySelectorAll("button")) {
      if (b.dataset.file === state.shown) b.setAttribute("aria-current", "date");
      else b.removeAttribute("aria-current");
    }
    $("day-prev").disabled = i <= 0;
    $("day-next").disabled = i < 0 || i >= state.days.length - 1;
  }

  async function show(file) {
    state.shown = file;
    markshown();
    try {
      await readday(state.generation);
    } catch (e) {
      status(`Day chart: ${e.message}`);
    }
  }

  function step(by) {
    const i = state.days.findIndex((e) => e.file === state.shown);
    const next = state.days[i + by];
    if (i >= 0 && next) show(next.file);
  }

  // ---- the last N days -------------------------------------------------------------

  function drawtotals(answer) {
    const box = $("totals-chart");
    const days = answer.days || [];
    const xs = days.map((_, i) => i);
    const rx = days.map((d) => (d.missing ? null : d.rxshare));
    const tx = days.map((d) => (d.missing ? null : d.txshare));
    const label = (i) => (days[i] ? days[i].date : "");
    const width = chartwidth(box);
    const bars = (align) =>
      typeof uPlot === "function" && uPlot.paths && uPlot.paths.bars
        ? uPlot.paths.bars({ size: [0.42, 28], align })
        : undefined;
    const opts = {
      width,
      height: 220,
      // Room on the right for half of the newest day's date.
      padding: [null, 36, null, null],
      scales: { x: { time: false, range: () => [-0.5, Math.max(days.length, 1) - 0.5] }, y: { range: (u, min, max) => [0, Math.max(5, Math.ceil((max || 0) / 5) * 5)] } },
      series: [
        { label: "day", value: (u, v) => (v === null ? "–" : label(v)) },
        { label: "Rx", stroke: RX, fill: RX, paths: bars(-1), points: { show: false }, value: (u, v) => percent(v) },
        { label: "Tx", stroke: TX, fill: TX, paths: bars(1), points: { show: false }, value: (u, v) => percent(v) },
      ],
      axes: [
        {
          // A date every few days, as many as fit the plot, the newest day always named.
          splits: (u) => {
            const plot = u.bbox.width > 0 ? u.bbox.width / uPlot.pxRatio : u.width - 60;
            const every = Math.max(1, Math.ceil(days.length / Math.max(1, Math.floor(plot / 90))));
            const s = [];
            for (let i = days.length - 1; i >= 0; i -= every) s.unshift(i);
            return s;
          },
          values: (u, splits) => splits.map((i) => label(i)),
        },
        { label: "average % per day", labelSize: 20, size: 40 },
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

  function showtotals(answer) {
    const days = answer.days || [];
    $("totals-count").textContent = String(days.length);
    const missing = days.filter((d) => d.missing).map((d) => d.date);
    // The first record on file has no record before it to count its day's bytes from.
    const nofigure = days.filter((d) => !d.missing && d.rx === null).map((d) => d.date);
    const notes = [];
    if (days.length === 0) notes.push("The sum file holds no day yet.");
    if (missing.length) notes.push(`No sum record for ${missing.join(", ")}.`);
    if (nofigure.length) notes.push(`No figure for ${nofigure.join(", ")}: no sum record before it to count from.`);
    $("totals-missing").textContent = notes.join(" ");
    const body = document.querySelector("#totals-table tbody");
    body.textContent = "";
    for (const d of days.slice().reverse()) {
      const tr = document.createElement("tr");
      const th = document.createElement("th");
      th.scope = "row";
      th.textContent = d.date;
      tr.append(th);
      for (const dir of ["rx", "tx"]) {
        const td = document.createElement("td");
        td.textContent = d.missing ? "missing" : d[dir] === null ? "no figure" :
          `${percent(d[`${dir}share`])} (${bytestext(d[dir])})`;
        tr.append(td);
      }
      body.append(tr);
    }
    drawtotals(answer);
  }

  async function readtotals(generation) {
    const field = $("totals-days");
    const n = Math.min(366, Math.max(1, Math.round(Number(field.value) || 31)));
    field.value = String(n);
    let answer;
    try {
      answer = await getjson({ view: "sumdays", days: String(n) });
    } catch (e) {
      // No sum file yet: no day to show.
      if (e.status !== 404) throw e;
      answer = { days: [] };
    }
    if (generation !== state.generation) return;
    showtotals(answer);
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
    state.shown = "active";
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
    $("totals-days").addEventListener("change", () => {
      readtotals(state.generation).catch((e) => status(`Daily averages: ${e.message}`));
    });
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
