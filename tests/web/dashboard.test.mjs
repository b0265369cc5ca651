// Browser test of the dashboard on the start page: Debian's chromium, headless, driven
// by playwright-core, against the JSON interface behind lighttpd while a live terminal
// polls. What the page shows is checked against what the interface answers.
//
// dashboard.sh prepares the logs, starts the poller and lighttpd; it passes:
//   VARLMON_URL          address of the start page (http://127.0.0.1:PORT/)
//   VARLMON_SCREENSHOTS  where the screenshots go
//   CHROMIUM             the chromium executable
//   VARLMON_POLLER       process id of the live terminal, which the last view stops
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openchromium } from "./chromium.mjs";

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (run the test through dashboard.sh)`);
  return v;
};
const baseurl = env("VARLMON_URL");
const shots = env("VARLMON_SCREENSHOTS");
const executable = env("CHROMIUM");
const poller = Number(env("VARLMON_POLLER")); // process id of the live terminal

// Waits are long: on a loaded 2-core machine a poll, a CGI run and a redraw may each
// take seconds. They end as soon as what they wait for is there.
const LONG = 120_000;

const two = (n) => String(n).padStart(2, "0");
// A real time as the page shows it: dd/mm/yyyy hh:mm:ss in the browser's zone, which
// is the zone this test runs in.
function shown(t) {
  const d = new Date(t * 1000);
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

// A share as the page shows it.
const pct = (v) => (v === null ? "–" : `${v.toFixed(2)} %`);

async function api(params) {
  const r = await fetch(`${baseurl}cgi-bin/plovapi?${new URLSearchParams(params)}`);
  assert.equal(r.status, 200, `plovapi ${JSON.stringify(params)}`);
  return r.json();
}

// Asks the interface until `pick` finds what it wants in an answer.
async function apiuntil(params, pick, what) {
  const end = Date.now() + LONG;
  for (;;) {
    const found = pick(await api(params));
    if (found) return found;
    if (Date.now() > end) throw new Error(`plovapi never gave ${what}`);
    await new Promise((ok) => setTimeout(ok, 500));
  }
}

let browser;
let page;
let navigations = 0;
const latest = new Map(); // view=latest answers the page got, by their time
const requests = []; // every address the page asked for
const errors = []; // uncaught errors in the page

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  // A browser that writes dates month first: the page must not take its order.
  browser = await openchromium(executable, { width: 1100, height: 1000, locale: "en-US" });
  page = browser.page;
  // Each fetch the page makes, with the page's clock: the live view's rhythm.
  await page.addInitScript(() => {
    window.fetches = [];
    const plain = window.fetch;
    window.fetch = (what, options) => {
      window.fetches.push([String(what), performance.now()]);
      return plain(what, options);
    };
  });
  page.on("request", (r) => requests.push(r.url()));
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("framenavigated", (f) => {
    if (f === page.mainFrame()) navigations += 1;
  });
  page.on("response", async (r) => {
    const u = new URL(r.url());
    if (u.pathname.endsWith("/cgi-bin/plovapi") && u.searchParams.get("view") === "latest") {
      try {
        const body = await r.json();
        latest.set(body.time, body);
      } catch {
        // a page that went away while the answer came
      }
    }
  });
});

after(async () => {
  if (browser) await browser.close();
});

// The site has several devices, so the bare start page goes on to the overview of them
// all (fleet.test.mjs); the dashboard is the first device's when it is named.
async function open(query = "?device=default") {
  await page.goto(baseurl + query);
  await page.waitForSelector("#dashboard[data-ready]", { timeout: LONG });
  assert.equal(await page.locator("#status").textContent(), "", "the dashboard reports no error");
}

async function screenshot(name, locator) {
  const file = path.join(shots, `dashboard-${name}.png`);
  await (locator || page).screenshot({ path: file, ...(locator ? {} : { fullPage: true }) });
}

// The numbers the now view shows.
async function nowview() {
  return page.evaluate(() => {
    const t = (id) => document.getElementById(id).textContent.trim();
    return {
      time: document.getElementById("now").dataset.time,
      when: t("now-time"),
      age: t("now-age"),
      rx: [t("now-rx-share"), t("now-rx-kbps")],
      tx: [t("now-tx-share"), t("now-tx-kbps")],
      stale: !document.getElementById("now-stale").hidden,
    };
  });
}

test("the load now changes in place after a new poll", async () => {
  // The live poller's first poll follows a break of hours; wait until it is current.
  await apiuntil({ view: "latest" }, (l) => l.time !== null && !l.stale, "a current poll");
  await open();
  await page.evaluate(() => {
    window.unreloaded = true;
  });
  const loads = navigations;
  const first = await nowview();
  assert.notEqual(first.time, "", "a whole poll is shown");
  // A new poll: the shown time moves on without the page being loaded again.
  await page.waitForFunction((t) => document.getElementById("now").dataset.time !== t, first.time,
    { timeout: LONG });
  const next = await nowview();
  assert.equal(await page.evaluate(() => window.unreloaded), true, "the page was not reloaded");
  assert.equal(navigations, loads, "no navigation");
  assert.ok(Number(next.time) > Number(first.time), "the newer poll is shown");
  // What it shows is the interface's answer for that poll: Rx as Rx, Tx as Tx.
  const answer = latest.get(Number(next.time));
  assert.ok(answer, "the page read that poll from plovapi");
  assert.equal(next.when, shown(answer.time));
  // (An interval that is a gap has no share: a stalled machine may make one.)
  const figures = (v) => [pct(v.share), v.kbps === null ? "– kbit/s" : `${v.kbps.toFixed(1)} kbit/s`];
  assert.deepEqual(next.rx, figures(answer.rx));
  assert.deepEqual(next.tx, figures(answer.tx));
  assert.match(next.age, /^\d+ s ago$/);
  assert.equal(next.stale, false, "a live poller is current");
  await screenshot("now", page.locator("#now"));
  // Today's chart takes the new poll too.
  await page.waitForFunction((t) => document.getElementById("day-chart").uplot.data[0].includes(t),
    answer.time, { timeout: LONG });

  // Read again every qtime seconds and no more often: the page's own requests for the
  // latest record follow each other by at least qtime (by the page's clock).
  await page.waitForFunction(() => window.fetches.filter(([u]) => u.includes("view=latest")).length >= 3,
    null, { timeout: LONG });
  const times = await page.evaluate(() =>
    window.fetches.filter(([u]) => u.includes("view=latest")).map(([, t]) => t));
  for (let i = 1; i < times.length; i++) {
    assert.ok(times[i] - times[i - 1] >= answer.qtime * 1000 - 100,
      `requests ${Math.round(times[i] - times[i - 1])} ms apart, qtime ${answer.qtime} s`);
  }
});

// The day list's buttons, newest first, as [date, text, current, live].
async function daylist() {
  return page.evaluate(() =>
    [...document.querySelectorAll("#day-list button")].map((b) =>
      [b.dataset.day, b.textContent, b.getAttribute("aria-current") !== null, b.dataset.live === "true"]));
}

// The day view: its date heading, its max / average / current cells, its peak and 95th
// percentile cells and the address of its CSV link.
async function dayview() {
  return page.evaluate(() => ({
    day: document.getElementById("day").dataset.day,
    date: document.getElementById("day-date").textContent,
    stats: [...document.querySelectorAll("#day-stats tbody tr")].map((tr) =>
      [...tr.querySelectorAll("td span")].map((s) => s.textContent)),
    billing: [...document.querySelectorAll("#day-billing tbody tr")].map((tr) =>
      [...tr.querySelectorAll("td span")].map((s) => s.textContent)),
    csv: document.getElementById("day-csv").href,
  }));
}

// A CSV answer as rows of fields (no field of the interface holds a comma or a quote).
function csvrows(text) {
  assert.ok(text.endsWith("\n"), "the CSV ends with a line end");
  return text.replace(/\r?\n$/, "").split(/\r?\n/).map((line) => line.split(","));
}

// The CSV a link of the page names, against the JSON entries it stands for: a header
// of the JSON's fields, one row per entry, the same values ("" for null), each read as
// the JSON's value is typed.
async function checkcsv(href, entries) {
  const url = new URL(href);
  assert.equal(url.searchParams.get("format"), "csv");
  const r = await fetch(url);
  assert.equal(r.status, 200, href);
  assert.match(r.headers.get("content-type"), /^text\/csv/);
  const [header, ...rows] = csvrows(await r.text());
  assert.ok(entries.length > 0, "entries to compare");
  assert.deepEqual(header, Object.keys(entries[0]));
  const cast = (text, like) => (text === "" ? null : typeof like === "number" ? Number(text) :
    typeof like === "boolean" ? text === "true" : text);
  assert.equal(rows.length, entries.length);
  assert.deepEqual(rows.map((row, j) => row.map((text, i) => cast(text, entries[j][header[i]]))),
    entries.map((e) => header.map((k) => e[k])));
}

// What a chart was given to draw: its x range, series names and data.
async function chartof(id) {
  return page.evaluate((id) => {
    const u = document.getElementById(id).uplot;
    return { x: [u.scales.x.min, u.scales.x.max], series: u.series.slice(1).map((s) => s.label), data: u.data };
  }, id);
}

async function waitday(date) {
  await page.waitForFunction((d) => document.getElementById("day").dataset.day === d, date,
    { timeout: LONG });
}

// Waits until the day view shows the live day (today's, of the active log); its date.
async function waitlive() {
  await page.waitForFunction(() => document.getElementById("day").dataset.live === "true", null,
    { timeout: LONG });
  return page.evaluate(() => document.getElementById("day").dataset.day);
}

// The dates of the daily logs, oldest first, a date with variants once.
const dailydates = (days) => [...new Set(days.daily.map((d) => d.date))];

test("the days on record: a picked day's chart, previous and next", async () => {
  const days = await api({ view: "days" });
  assert.ok(days.daily.length >= 2, "the terminal wrote daily logs");
  const dates = dailydates(days);
  await open();
  const today = await waitlive();
  const list = await daylist();
  // Newest first: today's (the active log's day), then the daily logs' days.
  assert.deepEqual(list.map((e) => e[0]), [today, ...dates.slice().reverse()]);
  assert.deepEqual(list.map((e) => e[3]), list.map((e, i) => i === 0), "today is the live day");
  for (const [, text] of list) assert.match(text, /^\d\d\/\d\d\/\d{4}\b/, "dd/mm/yyyy");
  assert.deepEqual(list.map((e) => e[2]), list.map((e, i) => i === 0), "today is shown first");
  assert.equal(await page.locator("#day-next").isDisabled(), true);
  await screenshot("day-today", page.locator("#day"));

  // Each daily log's day: its chart and figures are those of polls of its date, the
  // interval across the midnight before it first (the oldest day has none before it).
  const ledger = await api({ view: "totals", by: "day", count: "31" });
  for (const [i, date] of dates.entries()) {
    if (i === 0) await page.locator(`#day-list button[data-day="${date}"]`).click();
    else await page.locator("#day-next").click();
    await waitday(date);
    const polls = await api({ view: "polls", date });
    const view = await dayview();
    assert.equal(view.date, date);
    assert.equal(polls.date, date);
    assert.deepEqual(view.stats, ["rx", "tx"].map((d) => [polls[d].max, polls[d].avg, polls[d].current].map(pct)));
    // Peak and 95th percentile are the day ledger's.
    const row = ledger.totals.find((t) => t.period === date);
    assert.ok(row, `the ledger has ${date}`);
    assert.deepEqual(view.billing, ["rx", "tx"].map((d) => [row[`${d}peak`], row[`${d}p95`]].map(pct)));
    // One chart, Rx and Tx per poll, a gap as no value, on that day's 00 to 24 h.
    const chart = await chartof("day-chart");
    const [dd, mm, yy] = date.split("/").map(Number);
    assert.deepEqual(chart.x, [new Date(yy, mm - 1, dd) / 1000, new Date(yy, mm - 1, dd + 1) / 1000], "00-24 h");
    assert.deepEqual(chart.series, ["Rx", "Tx"]);
    const line = (k) => polls.polls.map((p) => (p.gap ? null : p[k]));
    assert.deepEqual(chart.data, [polls.polls.map((p) => p.time), line("rxshare"), line("txshare")]);
    const own = days.daily.filter((d) => d.date === date);
    const before = days.daily.filter((d) => d.date === dates[i - 1]).pop();
    if (before) {
      assert.equal(chart.data[0][0] - polls.polls[0].seconds, before.last.time,
        "the first interval reaches back to the day before's last record");
      assert.equal(chart.data[0][0], own[0].first.time, "and ends with the day's first");
    } else {
      assert.ok(chart.data[0][0] > own[0].first.time, "the first day has no interval before its first record");
    }
    await checkcsv(view.csv, polls.polls);
    if (i === 0) {
      assert.equal(await page.locator("#day-prev").isDisabled(), true, "nothing before the oldest day");
      await screenshot("day-picked", page.locator("#day"));
    }
  }
  await page.locator("#day-next").click();
  await waitday(today);
  const view = await dayview();
  assert.match(view.date, /\(today, live\)$/);
  await page.locator("#day-prev").click();
  await waitday(dates[dates.length - 1]);
  assert.deepEqual((await daylist()).filter((e) => e[2]).map((e) => e[0]),
    [dates[dates.length - 1]], "one day is marked as shown");
});

// Pixels of the day chart's canvas in a column at time t that have the colour of the
// Rx or Tx line (either), and in the whole plot.
async function linepixels(t) {
  return page.evaluate((t) => {
    const box = document.getElementById("day-chart");
    const u = box.uplot;
    const canvas = box.querySelector("canvas");
    const ctx = canvas.getContext("2d");
    const { left, top, width, height } = u.bbox;
    const img = ctx.getImageData(left, top, width, height).data;
    const line = (i) => {
      const [r, g, b] = [img[i], img[i + 1], img[i + 2]];
      return (r > 150 && g < 110 && b < 110) || (b > 140 && r < 110 && g < 150);
    };
    const x = Math.round(u.valToPos(t, "x", true)) - left;
    let column = 0;
    let all = 0;
    for (let y = 0; y < height; y++) {
      for (let xx = 0; xx < width; xx++) {
        if (line((y * width + xx) * 4)) {
          all += 1;
          if (Math.abs(xx - x) <= 1) column += 1;
        }
      }
    }
    return { column, all };
  }, t);
}

test("a gap shows as a gap", async () => {
  // Today's log: the polls written at the rollover, hours of nothing, then the live
  // poller's. Wait for its first poll after the break.
  const polls = await apiuntil({ view: "polls", log: "active" },
    (p) => (p.polls.some((e) => e.gap && e.seconds >= 600) && p.polls.length >= 3 ? p : null),
    "a gap in today's log");
  const gap = polls.polls.find((e) => e.gap && e.seconds >= 600);
  assert.equal(gap.rxshare, null);
  await open();
  await waitlive();
  const text = await page.locator("#day-gaps").textContent();
  const hms = (t) => shown(t).slice(11);
  assert.ok(text.includes(`${hms(gap.time - gap.seconds)}–${hms(gap.time)}`), `the gap is named: ${text}`);
  // The lines stop at the gap: nothing is drawn across its middle.
  const px = await linepixels(gap.time - gap.seconds / 2);
  assert.ok(px.all > 0, "the chart draws the lines");
  assert.equal(px.column, 0, "a line is drawn across the gap");
  await screenshot("gap", page.locator("#day"));
});

test("a rise beyond the channel is left out and named", async () => {
  // The "wrap" device's counters stood at 4294967295 at its third poll (devsim --wrap-at 3).
  const polls = await api({ view: "polls", device: "wrap" });
  const over = polls.polls.filter((p) => p.over);
  assert.equal(over.length, 1, "the jump to 4294967295 is the one interval over");
  assert.equal(over[0].rxshare, null);
  assert.ok(polls.rx.max !== null && polls.rx.max <= 100, `the maximum leaves it out: ${polls.rx.max}`);
  await open("?device=wrap");
  await waitlive();
  const note = page.locator("#day-over");
  assert.equal(await note.textContent(), "1 interval left out: more than 64 kbit/s can carry in its " +
    "time. The device's counters jumped, or bandwidth= in plovix.cfg may be set too low.");
  assert.equal(await note.isVisible(), true);
  const view = await dayview();
  assert.deepEqual(view.stats, ["rx", "tx"].map((d) => [polls[d].max, polls[d].avg, polls[d].current].map(pct)));
  // The lines stop at the interval over: it has no value in the chart.
  const chart = await chartof("day-chart");
  const at = chart.data[0].indexOf(over[0].time);
  assert.ok(at >= 0, "the interval is on the chart's time axis");
  assert.equal(chart.data[1][at], null);
  assert.equal(chart.data[2][at], null);
  await screenshot("over", page.locator("#day"));
  // A day without one says nothing of it.
  const days = await api({ view: "days" });
  const oldest = days.daily[0];
  assert.equal((await api({ view: "polls", date: oldest.date })).polls.filter((p) => p.over).length, 0);
  await open();
  await waitlive();
  await page.locator(`#day-list button[data-day="${oldest.date}"]`).click();
  await waitday(oldest.date);
  assert.equal(await note.textContent(), "");
  assert.equal(await note.isVisible(), false);
});

// The totals table's rows, newest first, as [period, Rx cell, Tx cell].
async function totalsrows() {
  return page.locator("#totals-table tbody tr").evaluateAll((trs) =>
    trs.map((tr) => [...tr.children].map((c) => c.textContent)));
}

// A total as the page shows it: the share, then the bytes in the page's units.
function bytesshown(b) {
  const units = ["B", "kB", "MB", "GB", "TB"];
  let v = b;
  let u = 0;
  while (v >= 1000 && u < units.length - 1) {
    v /= 1000;
    u += 1;
  }
  return u === 0 ? `${v} B` : `${v.toFixed(v < 10 ? 2 : 1)} ${units[u]}`;
}

// The table and the chart of the totals against entries, oldest first; fromsum: the
// number of leading entries that come from the sum file.
async function checktotals(entries, fromsum = 0) {
  await page.waitForFunction((n) => document.getElementById("totals-count").textContent === String(n),
    entries.length, { timeout: LONG });
  const rows = await totalsrows();
  assert.deepEqual(rows.map((r) => r[0]), entries.map((e, i) => (i < fromsum ? `${e.period} *` : e.period)).reverse());
  for (const [row, e] of rows.map((r, i) => [r, entries[entries.length - 1 - i]])) {
    for (const [cell, k] of [[row[1], "rx"], [row[2], "tx"]]) {
      if (e[k] === null) assert.equal(cell, "no data", e.period);
      else assert.ok(cell.startsWith(pct(e[`${k}share`]) + bytesshown(e[k])), `${e.period}: ${cell}`);
      if (e[`${k}peak`] !== undefined && e[`${k}peak`] !== null) {
        assert.ok(cell.endsWith(`peak ${pct(e[`${k}peak`])}95th ${pct(e[`${k}p95`])}`), `${e.period}: ${cell}`);
      }
    }
  }
  const chart = await chartof("totals-chart");
  assert.deepEqual(chart.series, ["Rx", "Tx"]);
  assert.deepEqual(chart.data.slice(1), ["rxshare", "txshare"].map((k) => entries.map((e) => e[k])));
}

test("totals per day from the day ledger, from the first record on, and their CSV", async () => {
  await open();
  const answer = await api({ view: "totals", by: "day", count: "31" });
  const days = await api({ view: "days" });
  // None before the first record: the first daily log's day opens the list.
  assert.equal(answer.totals[0].period, days.daily[0].date);
  assert.ok(answer.totals.length < 31);
  await checktotals(answer.totals);
  const text = await page.locator("#totals").textContent();
  assert.ok(!/missing/i.test(text), `no day is missing: ${text}`);
  // The sum file's first record has no figure, and its day is in the ledger: no day
  // comes from the sum file.
  assert.ok(!text.includes("sum file"), text);
  await checkcsv(await page.locator("#totals-csv").evaluate((a) => a.href), answer.totals);
  await screenshot("totals", page.locator("#totals"));

  // A shorter span: a new request, fewer days.
  const asked = page.waitForResponse((r) => new URL(r.url()).searchParams.get("count") === "2");
  await page.locator("#totals-number").fill("2");
  await page.locator("#totals-number").press("Enter");
  await page.locator("#totals-number").blur();
  await asked;
  await checktotals((await api({ view: "totals", by: "day", count: "2" })).totals);
  assert.equal(await page.locator("#totals-table tbody tr").count(), 2);
  assert.match(await page.locator("#totals-csv").evaluate((a) => a.href), /count=2/);
});

// The device "years": a daily log for each of the last months, and the sum file of the
// weeks before them (their daily logs are gone).
test("months and years, and the days before the first daily log from the sum file", async (t) => {
  const { devices } = await api({ view: "devices" });
  if (!devices.some((d) => d.name === "years")) {
    t.skip("no device with a year of logs");
    return;
  }
  const years = (params) => api({ ...params, device: "years" });
  await open("?device=years");
  const today = await waitlive();
  const picker = async (by) => {
    await page.locator("#totals .by label").filter({ has: page.locator(`input[value="${by}"]`) }).click();
    await page.waitForFunction((b) => document.getElementById("totals").dataset.by === b, by, { timeout: LONG });
  };

  // Days: the ledger's from the first daily log on, the sum file's before it.
  await page.locator("#totals-number").fill("366");
  await page.locator("#totals-number").press("Enter");
  await page.locator("#totals-number").blur();
  const ledger = (await years({ view: "totals", by: "day", count: "366" })).totals;
  const days = await years({ view: "days" });
  assert.equal(ledger[0].period, days.daily[0].date, "the ledger starts with the first daily log");
  const sums = (await years({ view: "sumdays", days: "366" })).days;
  const first = (d) => { const [dd, mm, yy] = d.split("/").map(Number); return new Date(yy, mm - 1, dd); };
  const before = sums.filter((d) => first(d.date) < first(ledger[0].period));
  const from = before.findIndex((d) => !d.missing && d.rx !== null);
  assert.ok(from >= 0, "the sum file reaches back before the first daily log");
  const earlier = before.slice(from).slice(-(366 - ledger.length)).map((d) => ({
    period: d.date, rx: d.rx, tx: d.tx, rxshare: d.rxshare, txshare: d.txshare }));
  assert.ok(earlier.length > 0);
  await checktotals([...earlier, ...ledger], earlier.length);
  const note = await page.locator("#totals-notes").textContent();
  assert.ok(note.includes(`${earlier[0].period} to ${earlier[earlier.length - 1].period}: from the sum file`), note);
  await screenshot("totals-days", page.locator("#totals"));

  // Months: twelve, totals in MB and GB, the average share.
  await picker("month");
  const months = (await years({ view: "totals", by: "month", count: "12" })).totals;
  assert.equal(months.length, 12);
  assert.equal(months[11].period, today.slice(3));
  await checktotals(months);
  assert.match(await page.locator("#totals-title").textContent(), /per month,\s+last 12 months/);
  assert.ok((await totalsrows()).some((r) => / [MG]B/.test(r[1])), "totals in MB or GB");
  await checkcsv(await page.locator("#totals-csv").evaluate((a) => a.href), months);
  await screenshot("totals-months", page.locator("#totals"));

  // Years: from the first record's year on.
  await picker("year");
  const yearly = (await years({ view: "totals", by: "year", count: "5" })).totals;
  assert.equal(yearly[0].period, days.daily[0].date.slice(6));
  assert.equal(yearly[yearly.length - 1].period, today.slice(6));
  assert.equal(yearly.length, Number(today.slice(6)) - Number(yearly[0].period) + 1);
  await checktotals(yearly);
  await checkcsv(await page.locator("#totals-csv").evaluate((a) => a.href), yearly);
  await screenshot("totals-years", page.locator("#totals"));

  // A whole day of that device: yesterday, from the crossing interval to the last poll.
  const yesterday = dailydates(days).pop();
  await page.locator(`#day-list button[data-day="${yesterday}"]`).click();
  await waitday(yesterday);
  await screenshot("day-view", page.locator("#day"));
  await picker("month");
  await screenshot("years", page.locator("#dashboard"));

  // At a phone's width the three kinds stay within the screen.
  await page.setViewportSize({ width: 390, height: 844 });
  for (const by of ["day", "month", "year"]) {
    await picker(by);
    await page.locator("#totals summary").evaluate((s) => { s.parentElement.open = true; });
    await nosideways();
    await screenshot(`phone-totals-${by}s`, page.locator("#totals"));
  }
  await screenshot("phone-day-view", page.locator("#day"));
  await page.setViewportSize({ width: 1100, height: 1000 });
});

// Nothing of the page is wider than its box: no sideways scrolling.
async function nosideways() {
  const widths = await page.evaluate(() =>
    [document.documentElement, ...document.querySelectorAll(".view, .chart, .devicebar, .stats, .totalsbar")].map((el) =>
      ({ what: el.id || el.className || el.tagName, scroll: el.scrollWidth, client: el.clientWidth })));
  for (const w of widths) assert.ok(w.scroll <= w.client, `${w.what}: ${w.scroll} px wide in ${w.client} px`);
}

test("a phone's width: no view needs sideways scrolling", async () => {
  await open();
  const wide = await page.locator("#day-chart canvas").evaluate((c) => c.getBoundingClientRect().width);
  // Turned to a phone's width without a reload, then loaded at that width.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForFunction((w) => document.querySelector("#day-chart canvas").getBoundingClientRect().width < w,
    wide, { timeout: LONG });
  for (const reload of [false, true]) {
    if (reload) await open();
    await nosideways();
  }
  for (const id of ["now", "day", "days", "totals"]) await screenshot(`phone-${id}`, page.locator(`#${id}`));
  await screenshot("phone");
  await page.setViewportSize({ width: 1100, height: 1000 });
  await open();
  await screenshot("page");
});

// The classic report's answer to the Rx load chart of the active log, from the address
// the page gives the device: its status and whether it shows the chart image.
async function answerof(device) {
  const frame = page.frame({ name: "answer" });
  const address = new URL(device.report, baseurl).pathname;
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === address, { timeout: LONG });
  await page.getByRole("button", { name: "Rx load chart" }).click();
  const response = await answered;
  await frame.waitForURL((u) => u.pathname === address, { timeout: LONG });
  await frame.waitForLoadState("load");
  const image = await frame.locator("img").evaluateAll(async (imgs) => {
    for (const img of imgs) {
      if (!img.complete) await new Promise((ok) => img.addEventListener("load", ok, { once: true }));
    }
    return imgs.some((img) => img.naturalWidth > 0);
  });
  return { status: response.status(), image };
}

test("the device picker: each device's own figures and report", async (t) => {
  const { devices } = await api({ view: "devices" });
  if (devices.length < 2) {
    t.skip("one device only");
    return;
  }
  await open();
  const picker = page.locator("#device");
  assert.deepEqual(await picker.locator("option").allTextContents(), devices.map((d) => d.name));
  const actions = () => page.locator("form[target=answer]").evaluateAll((fs) => fs.map((f) => f.getAttribute("action")));
  assert.deepEqual(new Set(await actions()), new Set([devices[0].report]));
  assert.deepEqual(await answerof(devices[0]), { status: 200, image: true }, "the report of the first device");
  const other = devices[1];
  const before = (await nowview()).time;
  await picker.selectOption(other.name);
  await page.waitForFunction((t) => document.getElementById("now").dataset.time !== t, before, { timeout: LONG });
  assert.deepEqual(new Set(await actions()), new Set([other.report]));
  assert.equal(new URL(page.url()).searchParams.get("device"), other.name);
  const mine = await api({ view: "latest", device: other.name });
  assert.equal(mine.time, null, "the spare device has no poll");
  const view = await nowview();
  assert.equal(view.when, "none yet");
  assert.equal(view.stale, true);
  assert.deepEqual((await daylist()).map((e) => e[3]), [true], "today only");
  await screenshot("device-spare", page.locator("#dashboard"));
  // Its report has no log to chart.
  assert.deepEqual(await answerof(other), { status: 200, image: false }, "the report of the other device");
  // A reload keeps the device.
  await open(`?device=${encodeURIComponent(other.name)}`);
  assert.equal(await picker.inputValue(), other.name);
  assert.equal((await nowview()).when, "none yet");
  // A device that is not there: the first one, and a word on it that stays.
  await page.goto(`${baseurl}?device=nosuch`);
  await page.waitForSelector("#dashboard[data-ready]", { timeout: LONG });
  assert.equal(await picker.inputValue(), devices[0].name);
  const time = (await nowview()).time;
  await page.waitForFunction((t) => document.getElementById("now").dataset.time !== t, time, { timeout: LONG });
  assert.equal(await page.locator("#status").textContent(), `No device "nosuch": showing ${devices[0].name}.`);
});

test("dates read dd/mm/yyyy wherever the page shows one", async () => {
  await open();
  const days = await api({ view: "days" });
  const totals = await api({ view: "totals", by: "day", count: "31" });
  const today = shown(Date.now() / 1000).slice(0, 10);
  const known = new Set([today, ...days.daily.map((d) => d.date), ...totals.totals.map((d) => d.period)]);
  if (days.active.first) known.add(shown(days.active.first.time).slice(0, 10));
  // The daily averages' legend names the day under the cursor; the table is opened.
  const over = await page.locator("#totals-chart .u-over").boundingBox();
  await page.mouse.move(over.x + over.width - 3, over.y + over.height / 2);
  await page.waitForFunction(() => /\d/.test(document.querySelector("#totals-chart .u-legend").textContent),
    null, { timeout: LONG });
  await page.locator("#totals summary").click();
  const text = await page.evaluate(() => document.body.innerText);
  const dates = text.match(/\b\d{1,4}[./-]\d{1,2}[./-]\d{1,4}\b/g) || [];
  assert.ok(dates.length > 0, "the page shows dates");
  for (const d of dates) {
    assert.match(d, /^\d\d\/\d\d\/\d{4}$/);
    assert.ok(known.has(d), `${d} is a day the interface or the clock gave`);
  }
});

test("a poller that stops: the age counts on and the page says so, without a reload", async () => {
  await open();
  await page.evaluate(() => {
    window.unreloaded = true;
  });
  const first = await nowview();
  assert.equal(first.stale, false);
  process.kill(poller, "SIGTERM");
  await page.waitForFunction(() => !document.getElementById("now-stale").hidden, null, { timeout: LONG });
  const last = await apiuntil({ view: "latest" }, (l) => (l.stale ? l : null), "a stale answer");
  const view = await nowview();
  assert.equal(await page.evaluate(() => window.unreloaded), true, "the page was not reloaded");
  assert.equal(view.time, String(last.time), "the last poll stays shown");
  const seconds = (age) => {
    const m = /^(?:(\d+) min )?(\d+) s ago$/.exec(age);
    return m ? Number(m[1] || 0) * 60 + Number(m[2]) : NaN;
  };
  assert.ok(seconds(view.age) >= 3 * last.qtime, `age ${view.age}, qtime ${last.qtime} s`);
  await screenshot("now-stale", page.locator("#now"));
});

test("every address is the site's own, under its sub-path; no error in the page", () => {
  assert.ok(requests.length > 0);
  assert.deepEqual(requests.filter((u) => !u.startsWith(baseurl)), [], "addresses outside the site");
  assert.deepEqual(errors, [], "errors in the page");
});
