// The browser of the web tests and of the overview page's benchmark: Debian's chromium
// through playwright-core, headless, in a profile folder of its own under the temporary
// directory, with none of chromium's own traffic (background networking, component
// updates, sync, QUIC), so the pages reach nothing but what a test serves on 127.0.0.1.
// Root cannot have chromium's sandbox; playwright then runs it without one. Containers
// often have a small /dev/shm. close() ends the browser and removes its profile.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export async function openchromium(executable, { width = 1100, height = 1000, locale } = {}) {
  const userdata = fs.mkdtempSync(path.join(os.tmpdir(), "varlmon-chromium-"));
  const root = process.getuid && process.getuid() === 0;
  let context;
  try {
    context = await chromium.launchPersistentContext(userdata, {
      executablePath: executable,
      headless: true,
      chromiumSandbox: !root,
      args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-dev-shm-usage"],
      viewport: { width, height },
      ...(locale ? { locale } : {}),
    });
  } catch (e) {
    fs.rmSync(userdata, { recursive: true, force: true });
    throw e;
  }
  const page = context.pages()[0] || (await context.newPage());
  const close = async () => {
    await context.close();
    fs.rmSync(userdata, { recursive: true, force: true });
  };
  return { context, page, close };
}
