// Browser test of the start page and the report behind lighttpd: Debian's chromium,
// headless, driven by playwright-core, opens the start page, submits each of the four
// requests through the forms and checks what a user sees in the answer frame.
//
// run.sh starts lighttpd and prepares the logs with dravik and devsim; it passes:
//   VARLMON_URL          address of the start page (http://127.0.0.1:PORT/)
//   VARLMON_CGIDIR       the CGI's working directory (plovix.cfg, histout.dat)
//   VARLMON_LOGS         the terminal's log directory (daily logs, sum file)
//   VARLMON_SCREENSHOTS  where the screenshots of the answers go
//   CHROMIUM             the chromium executable
//   VARLMON_IMAGEMODE    the report's imagemode: "file" (the page names the image file)
//                        or "inline" (the page holds its chart as a data: URI)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openchromium } from "./chromium.mjs";

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (run the test through run.sh)`);
  return v;
};
const baseurl = env("VARLMON_URL");
const cgidir = env("VARLMON_CGIDIR");
const logdir = env("VARLMON_LOGS");
const shots = env("VARLMON_SCREENSHOTS");
const executable = env("CHROMIUM");
const imagemode = env("VARLMON_IMAGEMODE");

const monthes = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const weekdays = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const two = (n) => String(n).padStart(2, "0");

// The clock string of a stored time value: broken down as UTC, no zone.
function clockstring(t) {
  const d = new Date(t * 1000);
  return `${weekdays[d.getUTCDay()]} ${monthes[d.getUTCMonth()]} ${two(d.getUTCDate())} ` +
    `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} ${d.getUTCFullYear()}`;
}

// The rows of the history file the last request wrote, as arrays of numbers.
function historyrows() {
  const text = fs.readFileSync(path.join(cgidir, "histout.dat"), "utf8");
  return text.split("\n").filter((l) => l !== "").map((l) => l.split(" ").map(Number));
}

// The daily logs the terminal wrote: "DDMMYYYY.log" with a space-padded month.
function dailylogs() {
  return fs.readdirSync(logdir).filter((n) => /^\d\d[ 1]\d\d{4}\.log$/.test(n)).sort((a, b) => {
    const key = (n) => n.slice(4, 8) + n.slice(2, 4).replace(" ", "0") + n.slice(0, 2);
    return key(a).localeCompare(key(b));
  });
}
const isodate = (name) => `${name.slice(4, 8)}-${name.slice(2, 4).replace(" ", "0")}-${name.slice(0, 2)}`;

let browser;
let page;
let shotnumber = 0;
const responses = new Map();

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  browser = await openchromium(executable, { width: 1100, height: 1000 });
  page = browser.page;
  page.on("response", (r) => responses.set(new URL(r.url()).pathname, r));
});

after(async () => {
  if (browser) await browser.close();
});

async function screenshot(name) {
  shotnumber += 1;
  const file = path.join(shots, `${two(shotnumber)}-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Clicks a submit button and waits for the report's answer in the frame.
async function submit(button) {
  const frame = page.frame({ name: "answer" });
  responses.clear();
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === "/cgi-bin/plovix");
  await button.click();
  const response = await answered;
  await frame.waitForURL(/\/cgi-bin\/plovix\?/);
  await frame.waitForLoadState("load");
  return { frame, response };
}

// What the answer frame shows: rendered markup, not the page's source as text.
async function checkrendered(frame, response) {
  assert.equal(response.status(), 200);
  assert.match(response.headers()["content-type"], /^text\/html/);
  assert.equal(await frame.evaluate(() => document.contentType), "text/html");
  const text = await frame.evaluate(() => document.body.innerText);
  assert.doesNotMatch(text, /<html>|<body>|<p>|<br>/, "the answer shows raw markup");
  assert.match(text, /Log file name: /);
  return text;
}

// The chart in the frame has loaded, with the given size, and is the picture this
// request wrote (the file at outpath is written in both modes). File mode: the image
// line names the file, which is served and never cached. Inline mode: the page holds
// the chart itself, and the browser asks for no image file.
async function checkimage(frame, width, height) {
  const img = frame.locator("img");
  await assert.doesNotReject(img.waitFor());
  const size = await img.evaluate(async (el) => {
    if (!el.complete) await new Promise((ok) => el.addEventListener("load", ok, { once: true }));
    return { w: el.naturalWidth, h: el.naturalHeight, src: el.getAttribute("src") };
  });
  assert.deepEqual({ w: size.w, h: size.h }, { w: width, h: height }, "chart size");
  const written = fs.readFileSync(path.join(cgidir, "..", "images", "plovixout.gif"));
  if (imagemode === "inline") {
    const head = "data:image/gif;base64,";
    assert.ok(size.src.startsWith(head), `an inline chart: ${size.src.slice(0, 40)}`);
    const shown = Buffer.from(size.src.slice(head.length), "base64");
    assert.ok(written.equals(shown), "the page's chart is the one just written");
    assert.equal(responses.has("/images/plovixout.gif"), false, "no image file was asked for");
    return;
  }
  assert.equal(size.src, "/images/plovixout.gif");
  const served = responses.get("/images/plovixout.gif") ||
    (await page.waitForResponse((r) => new URL(r.url()).pathname === "/images/plovixout.gif"));
  assert.equal(served.headers()["cache-control"], "no-store");
  assert.equal(served.headers()["content-type"], "image/gif");
  // The browser got the picture this request wrote, not an older one.
  assert.ok(written.equals(await served.body()), "the served chart is the one just written");
}

async function open() {
  await page.goto(baseurl);
  await page.waitForLoadState("load");
}

test("start page: four requests, readable on a phone", async () => {
  await open();
  assert.equal(await page.title(), "VARL-IP channel load");
  for (const name of ["Rx load chart", "Tx load chart", "Summary chart", "Show counters"]) {
    assert.equal(await page.getByRole("button", { name }).count(), 1, name);
  }
  await screenshot("start-page");
  await page.setViewportSize({ width: 390, height: 844 });
  await page.reload();
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than a phone's screen`);
  await screenshot("start-page-phone");
  await page.setViewportSize({ width: 1100, height: 1000 });
});

test("a picked day fills in the terminal's daily log name", async () => {
  await open();
  const form = page.locator("#load");
  for (const [day, name] of [
    ["1999-01-05", "05 11999.log"],
    ["1999-12-19", "19121999.log"],
    ["2000-10-01", "01102000.log"],
    ["2024-09-30", "30 92024.log"],
  ]) {
    await form.locator(".logdate").fill(day);
    assert.equal(await form.locator('input[name="logfile"]').inputValue(), name);
    assert.equal(await form.locator('input[name="activelog"]').isChecked(), false);
  }
  await page.locator("#summary .daydate").fill("1999-01-05");
  assert.equal(await page.locator('#summary input[name="datefrom"]').inputValue(), "05/01/1999");
});

test("Rx load chart of the active log", async () => {
  await open();
  const { frame, response } = await submit(page.getByRole("button", { name: "Rx load chart" }));
  const query = new URL(frame.url()).searchParams;
  assert.equal(query.get("action"), "rxloaddyn");
  assert.equal(query.get("activelog"), "on");
  assert.equal(query.get("hgrid"), "on");
  assert.equal(query.get("vgrid"), "on");
  const text = await checkrendered(frame, response);
  assert.match(text, /varlout\.dat/);
  const rows = historyrows();
  assert.ok(rows.length >= 1, "the active log holds poll records");
  await checkimage(frame, Math.max(rows.length + 30, 350), 300);
  await screenshot("rx-load-active-log");
});

test("Tx load chart of a daily log, picked by its day, without marks", async () => {
  const logs = dailylogs();
  assert.ok(logs.length >= 1, "the terminal wrote daily logs");
  const name = logs[logs.length - 1];
  await open();
  const form = page.locator("#load");
  await form.locator(".logdate").fill(isodate(name));
  await form.locator('input[name="hgrid"]').uncheck();
  await form.locator('input[name="vgrid"]').uncheck();
  const { frame, response } = await submit(page.getByRole("button", { name: "Tx load chart" }));
  const query = new URL(frame.url()).searchParams;
  assert.equal(query.get("action"), "txloaddyn");
  assert.equal(query.get("logfile"), name);
  for (const absent of ["activelog", "hgrid", "vgrid"]) assert.equal(query.has(absent), false, absent);
  const text = await checkrendered(frame, response);
  assert.ok(text.includes(name), `the page names ${name}`);
  const rows = historyrows();
  assert.ok(rows.length >= 2, "the daily log holds poll records");
  await checkimage(frame, Math.max(rows.length + 30, 350), 300);
  await screenshot("tx-load-daily-log");
});

test("summary chart over the days of the sum file", async () => {
  // The day of the sum file's first record: the last poll before a rollover, which may
  // fall in the seconds after midnight.
  const sum = fs.readFileSync(path.join(logdir, "sumout.dat"), "latin1");
  const first = Number(/time=(\d+)/.exec(sum)[1]);
  const day = new Date(first * 1000).toISOString().slice(0, 10);
  await open();
  const form = page.locator("#summary");
  await form.locator(".daydate").fill(day);
  await form.locator('input[name="days"]').fill("10");
  const { frame, response } = await submit(page.getByRole("button", { name: "Summary chart" }));
  const query = new URL(frame.url()).searchParams;
  assert.equal(query.get("action"), "sumtotalload");
  assert.equal(query.get("datefrom"), day.split("-").reverse().join("/"));
  assert.equal(query.has("dates"), false, "a picked day replaces 'from the first day on record'");
  const text = await checkrendered(frame, response);
  assert.match(text, /Query: Morvesa VARL-IP Summary Statistics for 10 days since /);
  assert.match(text, /sumout\.dat/);
  const rows = historyrows();
  assert.equal(rows.length, (sum.match(/time=/g) || []).length, "every day of the sum file");
  assert.ok(rows.length >= 2, `the sum file holds ${rows.length} days`);
  for (const row of rows) assert.equal(row.length, 3);
  await checkimage(frame, Math.max(30 * rows.length + 30, 400), 300);
  await screenshot("summary");
});

test("counters at a time of day", async () => {
  const logs = dailylogs();
  const name = logs[logs.length - 1];
  // Ask for the time of day of a poll in the daily log, from its history rows.
  await open();
  const load = page.locator("#load");
  await load.locator(".logdate").fill(isodate(name));
  await submit(page.getByRole("button", { name: "Rx load chart" }));
  const rows = historyrows();
  const wanted = rows[Math.floor(rows.length / 2)];
  const hhmm = clockstring(wanted[0]).slice(11, 16);

  await open();
  const form = page.locator("#point");
  await form.locator(".logname").fill(name);
  await form.locator('input[name="time"]').fill(hhmm);
  const { frame, response } = await submit(page.getByRole("button", { name: "Show counters" }));
  const query = new URL(frame.url()).searchParams;
  assert.equal(query.get("action"), "totalload");
  assert.equal(query.get("time"), hhmm);
  const text = await checkrendered(frame, response);
  assert.equal(await frame.locator("img").count(), 0);
  const m = /Time: (\w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4})\s+Rx Bytes: (\d+)\s+Tx Bytes: (\d+)/.exec(text);
  assert.ok(m, `the answer shows Time, Rx Bytes and Tx Bytes lines:\n${text}`);
  // The counters shown are those of the first row within three minutes of the time.
  const asked = Number(hhmm.slice(0, 2)) * 3600 + Number(hhmm.slice(3)) * 60;
  const first = historyrows().find((r) => {
    const c = clockstring(r[0]);
    return Math.abs(Number(c.slice(11, 13)) * 3600 + Number(c.slice(14, 16)) * 60 - asked) <= 180;
  });
  assert.ok(first);
  assert.deepEqual([m[1], Number(m[2]), Number(m[3])], [clockstring(first[0]), first[1], first[3]]);
  await screenshot("point-query");
});

test("a log file name that is not a plain name is refused", async () => {
  await open();
  const form = page.locator("#load");
  await form.locator(".logname").fill("../plovix.cfg");
  const { frame, response } = await submit(page.getByRole("button", { name: "Rx load chart" }));
  assert.equal(new URL(frame.url()).searchParams.get("logfile"), "../plovix.cfg");
  const text = await checkrendered(frame, response);
  assert.match(text, /Access denided !/);
  assert.doesNotMatch(text, /outpath|bandwidth=/);
  assert.equal(await frame.locator("img").count(), 0);
  await screenshot("refused-log-file");
});
