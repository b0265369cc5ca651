// The overview page's own time: Debian's chromium, headless, loads fleet.html and its
// files from the site folder and one view=fleet answer from a file (no server in between),
// and the time from the start of the load until the table is built is taken; runs times,
// the median printed in seconds.  Called by scripts/bench.sh.
//
//   node fleet_page.mjs SITE ANSWER CHROMIUM RUNS
import fs from "node:fs";
import path from "node:path";
import { openchromium } from "./chromium.mjs"; // tests/web/chromium.mjs, copied beside it

const [site, answer, executable, runsarg] = process.argv.slice(2);
const runs = Number(runsarg || 5);
const body = fs.readFileSync(answer);
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

const browser = await openchromium(executable, { width: 1200, height: 1000 });
try {
  const page = browser.page;
  await page.route("http://bench.invalid/**", (route) => {
    const u = new URL(route.request().url());
    if (u.pathname.endsWith("/cgi-bin/plovapi")) {
      return route.fulfill({ status: 200, contentType: "application/json", body });
    }
    const file = path.join(site, path.basename(u.pathname));
    if (!fs.existsSync(file)) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({ status: 200, contentType: types[path.extname(file)] || "text/plain", body: fs.readFileSync(file) });
  });
  const times = [];
  for (let i = 0; i < runs + 1; i++) {
    const start = Date.now();
    await page.goto("http://bench.invalid/varlmon/fleet.html");
    await page.waitForSelector("#fleet[data-ready]", { timeout: 120_000 });
    const rows = await page.locator("#fleet-table tbody tr").count();
    if (rows === 0) throw new Error("the page shows no device");
    if (i > 0) times.push((Date.now() - start) / 1000); // the first load warms the browser
  }
  times.sort((a, b) => a - b);
  const mid = times.length >> 1;
  console.log(times.length % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2);
} finally {
  await browser.close();
}
