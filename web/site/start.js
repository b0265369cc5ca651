// Start page helpers: a picked date fills in the daily log name the way the terminal
// builds it, or the dd/mm/yyyy date the summary asks for. Without JavaScript the forms
// still work: the name and date fields are plain text fields.
"use strict";

// The terminal's daily log name: day as two digits, the month number right-aligned in
// two characters with a space before 1 to 9, the four-digit year, ".log".
// 1999-01-05 gives "05 11999.log", 1999-12-19 gives "19121999.log".
function dailylogname(isodate) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(isodate);
  if (!m) return "";
  const month = String(Number(m[2])).padStart(2, " ");
  return m[3] + month + m[1] + ".log";
}

// yyyy-mm-dd (a date input's value) as dd/mm/yyyy (the report's date parameter).
function reportdate(isodate) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(isodate);
  return m ? m[3] + "/" + m[2] + "/" + m[1] : "";
}

function setupsource(form) {
  const active = form.querySelector('input[name="activelog"]');
  const picker = form.querySelector(".logdate");
  const name = form.querySelector(".logname");
  if (!active || !picker || !name) return;
  // A daily log only counts when the active log is not asked for.
  picker.addEventListener("change", () => {
    name.value = dailylogname(picker.value);
    if (name.value) active.checked = false;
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
  const picker = form.querySelector(".daydate");
  const field = form.querySelector(".dayfield");
  const first = form.querySelector('input[name="dates"]');
  if (!picker || !field) return;
  // A first day only counts when the summary does not start at the first record.
  picker.addEventListener("change", () => {
    field.value = reportdate(picker.value);
    if (field.value && first) first.checked = false;
  });
  field.addEventListener("input", () => {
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
