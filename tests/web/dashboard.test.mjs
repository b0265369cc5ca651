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
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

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
let context;
let page;
let userdata;
let navigations = 0;
const latest = new Map(); // view=latest answers the page got, by their time
const requests = []; // every address the page asked for
const errors = []; // uncaught errors in the page

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  userdata = fs.mkdtempSync(path.join(os.tmpdir(), "varlmon-chromium-"));
  const root = process.getuid && process.getuid() === 0;
  context = await chromium.launchPersistentContext(userdata, {
    executablePath: executable,
    headless: true,
    chromiumSandbox: !root,
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--disable-dev-shm-usage"],
    viewport: { width: 1100, height: 1000 },
    // A browser that writes dates month first: the page must not take its order.
    locale: "en-US",
  });
  browser = context;
  page = context.pages()[0] || (await context.newPage());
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
  if (userdata) fs.rmSync(userdata, { recursive: true, force: true });
});

async function open(query = "") {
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

// The day list's buttons, newest first, as [file, text, current].
async function daylist() {
  return page.evaluate(() =>
    [...document.querySelectorAll("#day-list button")].map((b) =>
      [b.dataset.file, b.textContent, b.getAttribute("aria-current") !== null]));
}

// The day view: its date heading and its max / average / current cells.
async function dayview() {
  return page.evaluate(() => ({
    file: document.getElementById("day").dataset.file,
    date: document.getElementById("day-date").textContent,
    stats: [...document.querySelectorAll("#day-stats tbody tr")].map((tr) =>
      [...tr.querySelectorAll("td span")].map((s) => s.textContent)),
  }));
}

// What a chart was given to draw: its x range, series names and data.
async function chartof(id) {
  return page.evaluate((id) => {
    const u = document.getElementById(id).uplot;
    return { x: [u.scales.x.min, u.scales.x.max], series: u.series.slice(1).map((s) => s.label), data: u.data };
  }, id);
}

async function waitday(file) {
  await page.waitForFunction((f) => document.getElementById("day").dataset.file === f, file,
    { timeout: LONG });
}

test("the days on record: a picked day's chart, previous and next", async () => {
  const days = await api({ view: "days" });
  assert.ok(days.daily.length >= 2, "the terminal wrote daily logs");
  await open();
  const list = await daylist();
  // Newest first: today's active log, then the daily logs by date.
  assert.deepEqual(list.map((e) => e[0]), ["active", ...days.daily.map((d) => d.file).reverse()]);
  for (const [, text] of list) assert.match(text, /^\d\d\/\d\d\/\d{4}\b/, "dd/mm/yyyy");
  assert.deepEqual(list.map((e) => e[2]), list.map((e) => e[0] === "active"), "today is shown first");
  assert.equal(await page.locator("#day-next").isDisabled(), true);
  await screenshot("day-today", page.locator("#day"));

  // Click the oldest day: its chart and figures are those of its log.
  const oldest = days.daily[0];
  await page.locator(`#day-list button[data-file="${oldest.file}"]`).click();
  await waitday(oldest.file);
  const polls = await api({ view: "polls", log: oldest.file });
  let view = await dayview();
  assert.equal(view.date, polls.date);
  assert.equal(polls.date, oldest.date);
  assert.deepEqual(view.stats, ["rx", "tx"].map((d) => [polls[d].max, polls[d].avg, polls[d].current].map(pct)));
  // One chart, Rx and Tx per poll, a gap as no value, on that day's 00 to 24 h.
  const chart = await chartof("day-chart");
  const [d, m, y] = polls.date.split("/").map(Number);
  assert.deepEqual(chart.x, [new Date(y, m - 1, d) / 1000, new Date(y, m - 1, d + 1) / 1000], "00-24 h");
  assert.deepEqual(chart.series, ["Rx", "Tx"]);
  assert.deepEqual(chart.data, [polls.polls.map((p) => p.time), polls.polls.map((p) => (p.gap ? null : p.rxshare)),
    polls.polls.map((p) => (p.gap ? null : p.txshare))]);
  assert.equal(await page.locator("#day-prev").isDisabled(), true, "nothing before the oldest day");
  await screenshot("day-picked", page.locator("#day"));

  // Next walks forward through the daily logs to today, previous back again.
  for (const d of days.daily.slice(1)) {
    await page.locator("#day-next").click();
    await waitday(d.file);
    assert.equal((await dayview()).date, d.date);
  }
  await page.locator("#day-next").click();
  await waitday("active");
  view = await dayview();
  assert.match(view.date, /\(today, live\)$/);
  await page.locator("#day-prev").click();
  await waitday(days.daily[days.daily.length - 1].file);
  assert.deepEqual((await daylist()).filter((e) => e[2]).map((e) => e[0]),
    [days.daily[days.daily.length - 1].file], "one day is marked as shown");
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
  await waitday("active");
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
  await waitday("active");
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
  assert.equal((await api({ view: "polls", log: oldest.file })).polls.filter((p) => p.over).length, 0);
  await open();
  await waitday("active");
  await page.locator(`#day-list button[data-file="${oldest.file}"]`).click();
  await waitday(oldest.file);
  assert.equal(await note.textContent(), "");
  assert.equal(await note.isVisible(), false);
});

test("daily averages for the last N days, missing days shown", async () => {
  await open();
  const answer = await api({ view: "sumdays", days: "31" });
  assert.equal(await page.locator("#totals-count").textContent(), String(answer.days.length));
  const rows = await page.locator("#totals-table tbody tr").evaluateAll((trs) =>
    trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  assert.deepEqual(rows.map((r) => r[0]), answer.days.map((d) => d.date).reverse());
  for (const [row, d] of rows.map((r, i) => [r, answer.days[answer.days.length - 1 - i]])) {
    if (d.missing) assert.deepEqual(row.slice(1), ["missing", "missing"], d.date);
    else if (d.rx === null) assert.deepEqual(row.slice(1), ["no figure", "no figure"], d.date);
    else assert.ok(row[1].startsWith(pct(d.rxshare)) && row[2].startsWith(pct(d.txshare)), d.date);
  }
  // One bar pair per day, Rx beside Tx; a missing day has none.
  const chart = await chartof("totals-chart");
  assert.deepEqual(chart.series, ["Rx", "Tx"]);
  assert.deepEqual(chart.data.slice(1), ["rx", "tx"].map((k) => answer.days.map((d) => (d.missing ? null : d[`${k}share`]))));
  // Missing days are named, and so is the day of the terminal's first sum record, which
  // has no record before it to count from.
  const dates = (pick) => answer.days.filter(pick).map((d) => d.date);
  const missing = dates((d) => d.missing);
  const nofigure = dates((d) => !d.missing && d.rx === null);
  assert.ok(nofigure.length > 0, "the first sum record's day is in the span");
  const note = await page.locator("#totals-missing").textContent();
  assert.ok(note.includes(`No sum record for ${missing.join(", ")}.`), note);
  assert.ok(note.includes(`No figure for ${nofigure.join(", ")}:`), note);
  await screenshot("totals", page.locator("#totals"));

  // A shorter span: a new request, fewer days.
  const asked = page.waitForResponse((r) => new URL(r.url()).searchParams.get("days") === "3");
  await page.locator("#totals-days").fill("3");
  await page.locator("#totals-days").press("Enter");
  await page.locator("#totals-days").blur();
  await asked;
  await page.waitForFunction(() => document.getElementById("totals-count").textContent === "3",
    null, { timeout: LONG });
  assert.equal(await page.locator("#totals-table tbody tr").count(), 3);
});

test("a phone's width: no view needs sideways scrolling", async () => {
  await open();
  const wide = await page.locator("#day-chart canvas").evaluate((c) => c.getBoundingClientRect().width);
  // Turned to a phone's width without a reload, then loaded at that width.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForFunction((w) => document.querySelector("#day-chart canvas").getBoundingClientRect().width < w,
    wide, { timeout: LONG });
  for (const reload of [false, true]) {
    if (reload) await open();
    const widths = await page.evaluate(() =>
      [document.documentElement, ...document.querySelectorAll(".view, .chart, .devicebar")].map((el) =>
        ({ what: el.id || el.className || el.tagName, scroll: el.scrollWidth, client: el.clientWidth })));
    for (const w of widths) assert.ok(w.scroll <= w.client, `${w.what}: ${w.scroll} px wide in ${w.client} px`);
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
  assert.deepEqual((await daylist()).map((e) => e[0]), ["active"]);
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
  const sums = await api({ view: "sumdays", days: "31" });
  const today = shown(Date.now() / 1000).slice(0, 10);
  const known = new Set([today, ...days.daily.map((d) => d.date), ...sums.days.map((d) => d.date)]);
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
