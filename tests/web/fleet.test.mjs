// Browser test of the overview of every device (fleet.html): Debian's chromium, headless,
// driven by playwright-core, against the JSON interface behind lighttpd. The start page
// opens on the overview when the host has several devices; the rows are view=fleet's
// devices, each column sorts them as its figures say, the filter keeps the names that hold
// its text (through a reload too), a row leads to its device's dashboard, and a phone's
// width needs no sideways scrolling. Screenshots go to VARLMON_SCREENSHOTS/fleet-*.png.
//
// Run by dashboard.sh (three devices) and by the package stage (twenty); they pass:
//   VARLMON_URL          address of the start page (http://HOST:PORT/varlmon/)
//   VARLMON_SCREENSHOTS  where the screenshots go
//   CHROMIUM             the chromium executable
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
// Waits end as soon as what they wait for is there; on a loaded machine that may be long.
const LONG = 120_000;

let browser;
let page;
const errors = [];

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  browser = await openchromium(executable, { width: 1200, height: 1000, locale: "en-US" });
  page = browser.page;
  page.on("pageerror", (e) => errors.push(String(e)));
});

after(async () => {
  if (browser) await browser.close();
  assert.deepEqual(errors, [], "no error in the page");
});

async function fleet() {
  const r = await fetch(`${baseurl}cgi-bin/plovapi?view=fleet`);
  assert.equal(r.status, 200);
  return (await r.json()).devices;
}

async function ready() {
  await page.waitForSelector("#fleet[data-ready]", { timeout: LONG });
}

const byname = (devices) => devices.map((d) => d.name).sort((a, b) => a.localeCompare(b));
const rownames = () => page.locator("#fleet-table tbody tr").evaluateAll((rs) => rs.map((r) => r.dataset.device));

const shot = (name, locator) =>
  (locator || page).screenshot({ path: path.join(shots, `fleet-${name}.png`), ...(locator ? {} : { fullPage: true }) });

test("the start page opens on the overview of every device", async () => {
  const devices = await fleet();
  assert.ok(devices.length > 1, "several devices");
  await page.goto(baseurl);
  await page.waitForURL(/fleet\.html/, { timeout: LONG });
  await ready();
  assert.deepEqual(await rownames(), byname(devices));
  // Each row's state and today's figures are the answer's.
  for (const d of devices) {
    const row = page.locator(`#fleet-table tbody tr[data-device="${d.name}"]`);
    const state = await row.locator("td.state").textContent();
    if (d.terminal && d.up) assert.ok(state.startsWith(d.terminal.state), `${d.name}: ${state}`);
    if (!d.error) assert.equal(await row.locator("svg.spark").count(), 1, `${d.name} has today's chart`);
  }
  await shot("page");
});

// Sorting by a column puts the rows in the order of their figures (each sortable cell
// holds its figure in data-value, as the page got it): the largest first on the first
// click, the smallest first on the second, rows without the figure last; names and states
// A to Z first.
test("each column sorts the rows", async () => {
  await page.goto(`${baseurl}fleet.html`);
  await ready();
  const keys = await page.locator("#fleet-table th[data-key]").evaluateAll((ths) => ths.map((th) => th.dataset.key));
  let sorted = { key: "name", dir: "asc" }; // the page's own order before any click
  for (const key of keys) {
    const text = key === "name" || key === "state";
    for (let click = 0; click < 2; click++) {
      const th = page.locator(`#fleet-table th[data-key="${key}"]`);
      await th.locator("button").click();
      const want = sorted.key === key ? (sorted.dir === "asc" ? "desc" : "asc") : text ? "asc" : "desc";
      sorted = { key, dir: want };
      assert.equal(await th.getAttribute("aria-sort"), want === "asc" ? "ascending" : "descending");
      const values = await page.locator(`#fleet-table tbody td[data-key="${key}"]`).evaluateAll((tds) =>
        tds.map((td) => (td.dataset.value === undefined ? null : td.dataset.value)));
      const known = values.filter((v) => v !== null);
      assert.deepEqual(values.slice(0, known.length), known, `${key} ${want}: rows without a figure last`);
      for (let i = 1; i < known.length; i++) {
        const [a, b] = text ? [known[i - 1], known[i]] : [Number(known[i - 1]), Number(known[i])];
        const inorder = text ? (want === "asc" ? a.localeCompare(b) <= 0 : a.localeCompare(b) >= 0)
          : want === "asc" ? a <= b : a >= b;
        assert.ok(inorder, `${key} ${want}: ${known.join(" | ")}`);
      }
      assert.equal(new URL(page.url()).searchParams.get("sort"), key);
      assert.equal(new URL(page.url()).searchParams.get("dir"), want);
      if (key === "rxtoday" && want === "desc") await shot("sorted");
    }
  }
  const devices = await fleet();
  await page.goto(`${baseurl}fleet.html?sort=name&dir=asc`);
  await ready();
  assert.deepEqual(await rownames(), byname(devices), "by name, from the address");
});

test("the filter keeps the names that hold its text, through a reload", async () => {
  await page.goto(`${baseurl}fleet.html`);
  await ready();
  const devices = await fleet();
  const target = devices[devices.length - 1].name;
  const text = target.slice(-2).toUpperCase(); // upper case: the filter ignores case
  await page.locator("#fleet-filter").fill(text);
  const expected = devices.map((d) => d.name).filter((n) => n.toLowerCase().includes(text.toLowerCase())).sort((a, b) => a.localeCompare(b));
  await page.waitForFunction((n) => document.querySelectorAll("#fleet-table tbody tr").length === n, expected.length);
  assert.deepEqual(await rownames(), expected);
  await shot("filtered");
  await page.reload();
  await ready();
  assert.equal(await page.locator("#fleet-filter").inputValue(), text);
  assert.deepEqual(await rownames(), expected);
  await page.locator("#fleet-filter").fill("no device is named like this");
  await page.waitForFunction(() => document.querySelectorAll("#fleet-table tbody tr").length === 0);
  assert.equal(await page.locator("#fleet-empty").isVisible(), true);
});

test("a row leads to its device's dashboard, which leads back", async () => {
  await page.goto(`${baseurl}fleet.html`);
  await ready();
  const devices = await fleet();
  const target = devices[devices.length - 1].name;
  // A click on the row's state cell, not on the link itself.
  await page.locator(`#fleet-table tbody tr[data-device="${target}"] td.state`).click();
  await page.waitForURL((u) => u.searchParams.get("device") === target, { timeout: LONG });
  assert.equal(new URL(page.url()).pathname, new URL(baseurl).pathname);
  await page.waitForSelector("#dashboard[data-ready]", { timeout: LONG });
  assert.equal(await page.locator("#device").inputValue(), target);
  await page.locator("#fleet-link").click();
  await page.waitForURL(/fleet\.html/, { timeout: LONG });
  await ready();
});

test("a phone's width: no sideways scrolling", async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(`${baseurl}fleet.html`);
  await ready();
  const widths = await page.evaluate(() =>
    [document.documentElement, document.getElementById("fleet")].map((el) =>
      ({ what: el.id || el.tagName, scroll: el.scrollWidth, client: el.clientWidth })));
  for (const w of widths) assert.ok(w.scroll <= w.client, `${w.what}: ${w.scroll} px wide in ${w.client} px`);
  await shot("phone");
  await page.setViewportSize({ width: 1200, height: 1000 });
});
