#!/usr/bin/env node
// STAND-IN, for working on the dashboard before plovapi exists; never shipped. A CGI
// that answers plovapi's views with made-up data derived from the clock: one device,
// qtime 2 s, a poll at every even second of today (so view=latest changes every 2 s),
// a gap from 02:00 to 03:00, two daily logs before today and a sum file with a day
// missing.
import process from "node:process";

const qtime = 2;
const bandwidth = 64000;
const q = new URLSearchParams(process.env.QUERY_STRING || "");
const two = (n) => String(n).padStart(2, "0");
const ddmmyyyy = (d) => `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
const midnight = (daysback) => {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - daysback);
  return d;
};
const now = Math.floor(Date.now() / 1000);
const T = (t) => ({ time: t, marker: t });
const share = (bytes, s) => Math.round((bytes * 8 * 100 * 100) / (bandwidth * s)) / 100;

function answer(status, body) {
  if (status !== 200) process.stdout.write(`Status: ${status}\r\n`);
  process.stdout.write("Content-Type: application/json\r\nCache-Control: no-store\r\n\r\n");
  process.stdout.write(JSON.stringify(body));
}

// Polls of the day that begins `daysback` days before today, up to `until`.
function polls(daysback, until, step) {
  const start = midnight(daysback).getTime() / 1000 + 10;
  const out = [];
  let prev = start;
  for (let t = start + step; t <= until; t += step) {
    const hour = (t - start) / 3600;
    if (daysback === 0 && hour > 2 && hour < 3) continue;
    const s = t - prev;
    const gap = s > 3 * step;
    const rx = Math.round((bandwidth / 8) * s * (0.3 + 0.25 * Math.sin(t / 5000)));
    const tx = Math.round((bandwidth / 8) * s * (0.15 + 0.1 * Math.cos(t / 7000)));
    out.push({ time: t, marker: t, seconds: s, rx, tx, rxshare: gap ? null : share(rx, s),
      txshare: gap ? null : share(tx, s), gap });
    prev = t;
  }
  return out;
}
function summary(list) {
  const ok = list.filter((p) => !p.gap);
  const secs = ok.reduce((a, p) => a + p.seconds, 0) || 1;
  const dir = (k) => ({
    max: ok.length ? Math.max(...ok.map((p) => p[`${k}share`])) : null,
    avg: ok.length ? share(ok.reduce((a, p) => a + p[k], 0), secs) : null,
    current: ok.length ? ok[ok.length - 1][`${k}share`] : null,
  });
  return { rx: dir("rx"), tx: dir("tx") };
}
const dailyname = (d) => `${two(d.getDate())}${String(d.getMonth() + 1).padStart(2, " ")}${d.getFullYear()}.log`;

const device = q.get("device") || "default";
const view = q.get("view") || "latest";
if (device !== "default") {
  answer(404, { error: "no such device" });
} else if (view === "devices") {
  answer(200, { devices: [{ name: "default", report: "cgi-bin/plovix" }] });
} else if (view === "days") {
  const daily = [2, 1].map((b) => {
    const m = midnight(b);
    const p = polls(b, midnight(b - 1).getTime() / 1000 + 10, 120);
    return { file: dailyname(m), date: ddmmyyyy(m), first: T(p[0].time), last: T(p[p.length - 1].time) };
  });
  const sum = [5, 4, 2, 1].map((b) => ({ date: ddmmyyyy(midnight(b)) }));
  answer(200, { device, active: { file: "varlout.dat", first: T(midnight(0) / 1000 + 10), last: T(now) }, daily, sum });
} else if (view === "polls") {
  const log = q.get("log") || "";
  let back = -1;
  if (log === "active") back = 0;
  for (const b of [1, 2]) if (log === dailyname(midnight(b))) back = b;
  if (back < 0) {
    answer(404, { error: "no such log" });
  } else {
    const until = back === 0 ? now - (now % qtime) : midnight(back - 1).getTime() / 1000 + 10;
    const list = polls(back, until, back === 0 ? 60 : 120);
    answer(200, { device, file: back === 0 ? "varlout.dat" : log, date: ddmmyyyy(midnight(back)), qtime, bandwidth,
      polls: list, ...summary(list) });
  }
} else if (view === "sumdays") {
  const n = Number(q.get("days") || 31);
  const days = [];
  for (let b = n; b >= 1; b--) {
    const missing = b === 3;
    const rx = missing ? null : Math.round(691200000 * (0.3 + 0.1 * Math.sin(b)));
    const tx = missing ? null : Math.round(691200000 * (0.2 + 0.1 * Math.cos(b)));
    days.push({ date: ddmmyyyy(midnight(b)), rx, tx, rxshare: missing ? null : share(rx, 86400),
      txshare: missing ? null : share(tx, 86400), missing });
  }
  answer(200, { device, days });
} else if (view === "latest") {
  const t = now - (now % qtime);
  const rx = Math.round((bandwidth / 8) * qtime * (0.3 + 0.25 * Math.sin(t / 50)));
  const tx = Math.round((bandwidth / 8) * qtime * 0.15);
  const dir = (b) => ({ bytes: b, share: share(b, qtime), kbps: Math.round((b * 8) / qtime / 100) / 10 });
  answer(200, { device, time: t, marker: t, age: now - t, stale: false, qtime, bandwidth, rx: dir(rx), tx: dir(tx) });
} else {
  answer(400, { error: "unknown view" });
}
