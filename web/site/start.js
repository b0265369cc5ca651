// Start page helpers: a day typed as dd/mm/yyyy fills in the daily log name the way
// the terminal builds it, or the date the summary asks for. Without JavaScript the forms
// still work: the name and date fields are plain text fields.
"use strict";

// A day as the page takes it: dd/mm/yyyy, or yyyy-mm-dd (what a browser's date
// picker hands over). Returns [dd, mm, yyyy] as strings, or null.
function dayparts(text) {
  let m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(text);
  if (m) return [m[1], m[2], m[3]];
  m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return m ? [m[3], m[2], m[1]] : null;
}

// The terminal's daily log name: day as two digits, the month number right-aligned in
// two characters with a space before 1 to 9, the four-digit year, ".log".
// 05/01/1999 gives "05 11999.log", 19/12/1999 gives "19121999.log".
function dailylogname(day) {
  const d = dayparts(day);
  if (!d) return "";
  return d[0] + String(Number(d[1])).padStart(2, " ") + d[2] + ".log";
}

// A day as dd/mm/yyyy (the report's date parameter, and how the page shows dates).
function reportdate(day) {
  const d = dayparts(day);
  return d ? d.join("/") : "";
}

// A yyyy-mm-dd day put into a day field is shown as dd/mm/yyyy.
function showday(field) {
  if (/^\d{4}-\d{2}-\d{2}$/.test(field.value)) field.value = reportdate(field.value);
}

function setupsource(form) {
  const active = form.querySelector('input[name="activelog"]');
  const picker = form.querySelector(".logdate");
  const name = form.querySelector(".logname");
  if (!active || !picker || !name) return;
  // A daily log only counts when the active log is not asked for.
  picker.addEventListener("input", () => {
    const file = dailylogname(picker.value);
    showday(picker);
    if (!file) return;
    name.value = file;
    active.checked = false;
  });
  name.addEventListener("input", () => {
    if (name.value) active.checked = false;
  });
  active.addEventListener("change", () => {
    if (active.checked) {
      picker.value = "";
      name.value = "";
    }
  });
}

function setupsummary(form) {
  const field = form.querySelector(".dayfield");
  const first = form.querySelector('input[name="dates"]');
  if (!field) return;
  // A first day only counts when the summary does not start at the first record.
  field.addEventListener("input", () => {
    showday(field);
    if (field.value && first) first.checked = false;
  });
}

function twodigits(n) {
  return String(n).padStart(2, "0");
}

document.addEventListener("DOMContentLoaded", () => {
  document.querySelectorAll("form").forEach(setupsource);
  // On a narrow screen the answer frame is below all the forms: bring it into view.
  const answer = document.getElementById("answer");
  document.querySelectorAll("form").forEach((form) => {
    form.addEventListener("submit", () => {
      if (answer && window.innerWidth < 700) answer.scrollIntoView({ block: "start" });
    });
  });
  const summary = document.getElementById("summary");
  if (summary) setupsummary(summary);
  const time = document.querySelector('#point input[name="time"]');
  if (time && !time.value) {
    const now = new Date();
    time.value = twodigits(now.getHours()) + ":" + twodigits(now.getMinutes());
  }
});
