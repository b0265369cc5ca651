// The overview of every device of the host (fleet.html). One request, view=fleet of the
// JSON interface, every 10 seconds; the table is built again from each answer, in the
// order and with the filter the operator chose (kept in the address: ?sort=KEY&dir=asc|desc
// &q=TEXT, so a reload or a shared link shows the same). Each row leads to the device's
// dashboard (./?device=NAME); its last cell is today's Rx and Tx shares hour by hour as a
// small chart. Ages go on counting between two answers.
"use strict";

(function () {
  const API = "cgi-bin/plovapi";
  const REFRESH = 10000;
  const RX = "#c62828";
  const TX = "#1f5fbf";

  const state = { answer: null, fetchedat: 0, sort: "name", dir: "asc", filter: "" };
  const $ = (id) => document.getElementById(id);

  const percent = (v) => (v === null || v === undefined ? "–" : `${Number(v).toFixed(2)} %`);
  const kbit = (v) => (v === null || v === undefined ? "–" : Number(v).toFixed(1));
  function bytestext(b) {
    if (b === null || b === undefined) return "–";
    const units = ["B", "kB", "MB", "GB", "TB"];
    let v = b;
    let i = 0;
    while (v >= 1000 && i < units.length - 1) {
      v /= 1000;
      i += 1;
    }
    return i === 0 ? `${v} B` : `${v.toFixed(1)} ${units[i]}`;
  }
  function agetext(s) {
    if (s === null || s === undefined) return "never";
    if (s < 0) s = 0;
    if (s < 120) return `${Math.round(s)} s ago`;
    if (s < 7200) return `${Math.round(s / 60)} min ago`;
    if (s < 172800) return `${Math.round(s / 3600)} h ago`;
    return `${Math.round(s / 86400)} days ago`;
  }

  // What the state cell says, and how it looks: ok, warn or bad.
  function stateof(d) {
    if (d.error) return { text: d.error, kind: "bad" };
    if (!d.terminal) return { text: "no terminal status", kind: d.stale ? "bad" : "warn" };
    if (!d.up) return { text: "terminal down", kind: "bad" };
    const name = d.terminal.state;
    if (name === "polling") return { text: d.stale ? "polling, no recent poll" : "polling", kind: d.stale ? "warn" : "ok" };
    if (name === "port refused") return { text: `port refused${d.terminal.reason ? ": " + d.terminal.reason : ""}`, kind: "bad" };
    if (name === "waiting for the device") return { text: name, kind: "bad" };
    return { text: name, kind: "warn" };
  }

  // The value a column sorts by; null sorts last whichever way.
  function sortvalue(d, key) {
    const age = d.age === null || d.age === undefined ? null : d.age;
    switch (key) {
      case "name": return d.name;
      case "state": return stateof(d).text;
      case "rxshare": return d.rx ? d.rx.share : null;
      case "rxkbps": return d.rx ? d.rx.kbps : null;
      case "txshare": return d.tx ? d.tx.share : null;
      case "txkbps": return d.tx ? d.tx.kbps : null;
      case "age": return age;
      case "rxtoday": return d.today ? d.today.rx : null;
      case "txtoday": return d.today ? d.today.tx : null;
    }
    return null;
  }
  function compare(a, b) {
    const va = sortvalue(a, state.sort);
    const vb = sortvalue(b, state.sort);
    if (va === null && vb === null) return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    if (va === null) return 1;
    if (vb === null) return -1;
    let c = typeof va === "string" ? va.localeCompare(vb) : va - vb;
    if (state.dir === "desc") c = -c;
    if (c === 0) c = a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    return c;
  }

  const SVG = "http://www.w3.org/2000/svg";
  // Today's shares hour by hour: one thin bar pair per hour, Rx left, Tx right, 0-100 %.
  function sparkline(today) {
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("viewBox", "0 0 96 24");
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("class", "spark");
    svg.setAttribute("role", "img");
    const label = [];
    for (const [list, colour, dx, name] of [[today.rxhours, RX, 0, "Rx"], [today.txhours, TX, 2, "Tx"]]) {
      let peak = null;
      list.forEach((v, h) => {
        if (v === null) return;
        const height = Math.max(0.5, (Math.min(v, 100) / 100) * 24);
        const bar = document.createElementNS(SVG, "rect");
        bar.setAttribute("x", String(h * 4 + dx));
        bar.setAttribute("y", String(24 - height));
        bar.setAttribute("width", "1.6");
        bar.setAttribute("height", String(height));
        bar.setAttribute("fill", colour);
        svg.append(bar);
        if (peak === null || v > peak) peak = v;
      });
      label.push(`${name} peak ${peak === null ? "none" : percent(peak)}`);
    }
    svg.setAttribute("aria-label", `today by hour: ${label.join(", ")}`);
    return svg;
  }

  // A cell; key: the column it sorts (its figure goes in data-value, none without one).
  function cell(row, label, text, cls, d, key) {
    const td = document.createElement("td");
    td.dataset.label = label;
    if (cls) td.className = cls;
    if (key) {
      td.dataset.key = key;
      const v = sortvalue(d, key);
      if (v !== null && v !== undefined) td.dataset.value = String(v);
    }
    if (text instanceof Node) td.append(text);
    else td.textContent = text;
    row.append(td);
    return td;
  }

  function elapsed() {
    return (performance.now() - state.fetchedat) / 1000;
  }

  function render() {
    const body = $("fleet-table").tBodies[0];
    body.textContent = "";
    if (!state.answer) return;
    const wanted = state.filter.trim().toLowerCase();
    const devices = state.answer.devices.filter((d) => d.name.toLowerCase().includes(wanted));
    devices.sort(compare);
    for (const d of devices) {
      const tr = document.createElement("tr");
      tr.dataset.device = d.name;
      const link = document.createElement("a");
      link.href = `./?device=${encodeURIComponent(d.name)}`;
      link.textContent = d.name;
      cell(tr, "Device", link, "name", d, "name");
      const st = stateof(d);
      cell(tr, "State", st.text, `state ${st.kind}`, d, "state");
      cell(tr, "Rx now", percent(d.rx && d.rx.share), "num", d, "rxshare");
      cell(tr, "Rx kbit/s", kbit(d.rx && d.rx.kbps), "num", d, "rxkbps");
      cell(tr, "Tx now", percent(d.tx && d.tx.share), "num", d, "txshare");
      cell(tr, "Tx kbit/s", kbit(d.tx && d.tx.kbps), "num", d, "txkbps");
      const age = cell(tr, "Last poll", agetext(d.age), `num age${d.stale ? " late" : ""}`, d, "age");
      if (d.age !== null && d.age !== undefined) age.dataset.age = String(d.age);
      cell(tr, "Rx today", bytestext(d.today && d.today.rx), "num", d, "rxtoday");
      cell(tr, "Tx today", bytestext(d.today && d.today.tx), "num", d, "txtoday");
      cell(tr, "Today by hour", d.today ? sparkline(d.today) : "–", "hours");
      // The whole row leads to the dashboard, not just the name.
      tr.addEventListener("click", (e) => {
        if (e.target.closest("a")) return;
        window.location.href = link.href;
      });
      body.append(tr);
    }
    $("fleet-empty").hidden = devices.length > 0 || state.answer.devices.length === 0;
    for (const th of document.querySelectorAll("#fleet-table th[data-key]")) {
      th.setAttribute("aria-sort", th.dataset.key === state.sort ? (state.dir === "asc" ? "ascending" : "descending") : "none");
    }
    $("fleet").dataset.ready = "true";
  }

  // Ages count on between two answers.
  function tick() {
    const plus = elapsed();
    for (const td of document.querySelectorAll("#fleet-table td.age[data-age]")) {
      td.textContent = agetext(Number(td.dataset.age) + plus);
    }
  }

  function status(text) {
    $("fleet-status").textContent = text;
  }

  async function read() {
    try {
      const response = await fetch(`${API}?view=fleet`, { cache: "no-store" });
      const answer = await response.json();
      if (!response.ok) throw new Error(answer.error || `HTTP ${response.status}`);
      state.answer = answer;
      state.fetchedat = performance.now();
      const n = answer.devices.length;
      status(n === 0 ? "No device is set up." : `${n} device${n === 1 ? "" : "s"}, read at ${new Date().toLocaleTimeString()}.`);
      render();
    } catch (e) {
      status(`The overview needs the JSON interface (cgi-bin/plovapi): ${e.message}`);
    }
  }

  function keepinaddress() {
    const url = new URL(window.location.href);
    url.searchParams.set("sort", state.sort);
    url.searchParams.set("dir", state.dir);
    if (state.filter) url.searchParams.set("q", state.filter);
    else url.searchParams.delete("q");
    window.history.replaceState(null, "", url);
  }

  function setup() {
    const params = new URLSearchParams(window.location.search);
    const keys = [...document.querySelectorAll("#fleet-table th[data-key]")].map((th) => th.dataset.key);
    if (keys.includes(params.get("sort"))) state.sort = params.get("sort");
    if (params.get("dir") === "desc") state.dir = "desc";
    state.filter = params.get("q") || "";
    const filter = $("fleet-filter");
    filter.value = state.filter;
    filter.addEventListener("input", () => {
      state.filter = filter.value;
      keepinaddress();
      render();
    });
    for (const th of document.querySelectorAll("#fleet-table th[data-key]")) {
      th.querySelector("button").addEventListener("click", () => {
        const key = th.dataset.key;
        if (state.sort === key) {
          state.dir = state.dir === "asc" ? "desc" : "asc";
        } else {
          state.sort = key;
          // Names and states read A to Z first; figures the largest first.
          state.dir = key === "name" || key === "state" ? "asc" : "desc";
        }
        keepinaddress();
        render();
      });
    }
    read();
    setInterval(read, REFRESH);
    setInterval(tick, 1000);
  }

  document.addEventListener("DOMContentLoaded", setup);
})();
