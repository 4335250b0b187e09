// The page of q7est serve: one site's estimate from GET /api/v1/estimate,
// drawn as a table and as intervals on a log flow axis, and a CSV file's
// from POST /api/v1/batch. Every number shown is the service's own text:
// the single site's table the report's digits (the answer's "report"
// member), with every digit of the 32-bit value a hover or a click away.
"use strict";

const SVG = "http://www.w3.org/2000/svg";
const FIELDS = ["site_id", "region", "area", "slope", "precip", "pct_region1", "pct_region2", "pct_region3"];
const CHARACTERISTICS = ["area", "slope", "precip"];
let regions = null;  // GET /api/v1/regions, by region number
let shownRow = null;  // the estimate drawn, redrawn when the picture's width changes

function $(id) { return document.getElementById(id); }

function clearMessages() {
  for (const name of FIELDS) {
    const message = $(name + "-message");
    if (message) message.textContent = "";
    const input = $(name);
    if (input) input.removeAttribute("aria-invalid");
  }
}

// A refusal beside the field it names; the first such field takes the focus.
function showRefusal(name, text, focus) {
  const message = $(name + "-message");
  const input = $(name);
  if (!message || !input) return false;
  message.textContent = text;
  input.setAttribute("aria-invalid", "true");
  if (focus) input.focus();
  return true;
}

function regionInfo(number) {
  return regions ? regions.regions.find((r) => String(r.region) === String(number)) : null;
}

// The labels' ranges and which fields show, for the region chosen.
function updateFields() {
  const region = $("region").value;
  const across = region === "";
  $("shares").hidden = !across;
  const info = regionInfo(region);
  const used = info ? info.characteristics.map((c) => c.name) : CHARACTERISTICS;
  for (const name of CHARACTERISTICS) {
    $(name + "-field").hidden = !used.includes(name);
    const hint = $(name + "-hint");
    const c = info ? info.characteristics.find((x) => x.name === name) : null;
    if (c) {
      let text = "applicable range " + c.min + " to " + c.max + " " + c.unit;
      if (c.not_applicable !== undefined) text += "; " + c.not_applicable + " for not applicable";
      hint.textContent = text;
    } else {
      hint.textContent = across ? "each region's own range applies" : "";
    }
  }
}

function queryOf(form) {
  const params = new URLSearchParams();
  const region = $("region").value;
  params.set("site_id", $("site_id").value);
  params.set("region", region);
  const info = regionInfo(region);
  const used = info ? info.characteristics.map((c) => c.name) : CHARACTERISTICS;
  for (const name of CHARACTERISTICS) {
    if (used.includes(name)) params.set(name, $(name).value.trim());
  }
  if (region === "") {
    for (const name of ["pct_region1", "pct_region2", "pct_region3"]) params.set(name, $(name).value.trim());
  }
  if ($("extrapolate").checked) params.set("extrapolate", "true");
  return params.toString();
}

// The text of a result as the service wrote it (the digits of the 32-bit value).
function resultText(value) {
  if (value === null || value === undefined) return "—";
  return String(value);
}

// The report's text of a result, from the answer's "report" member; every
// digit where an answer has none.
function reportText(row, key) {
  const report = row.report;
  if (row[key] === null || row[key] === undefined) return "—";
  return report && typeof report[key] === "string" ? report[key] : String(row[key]);
}

// Each cell holds both texts; the "every digit" switch picks which shows,
// and the other stands in the cell's title.
function showDigits() {
  const every = $("every-digit").getAttribute("aria-pressed") === "true";
  $("every-digit").textContent = every ? "Show the report's digits" : "Show every digit";
  for (const cell of document.querySelectorAll("#result-table td.num")) {
    const shown = every ? cell.dataset.every : cell.dataset.report;
    const other = every ? cell.dataset.report : cell.dataset.every;
    cell.textContent = shown;
    if (other !== shown) cell.title = (every ? "in the report: " : "every digit: ") + other;
    else cell.removeAttribute("title");
  }
}

function toggleDigits() {
  const every = $("every-digit").getAttribute("aria-pressed") === "true";
  $("every-digit").setAttribute("aria-pressed", every ? "false" : "true");
  showDigits();
}

function showRow(id, row, key) {
  const cells = $(id).querySelectorAll("td");
  ["", "_lo", "_hi"].forEach((suffix, i) => {
    cells[i].dataset.report = reportText(row, key + suffix);
    cells[i].dataset.every = resultText(row[key + suffix]);
  });
}

function showResult(row) {
  const estimated = row.status === "ok" || row.status === "extrapolated";
  const name = row.site_id ? row.site_id : "the site";
  const where = row.region ? "in region " + row.region : "across regions";
  $("result-title").textContent = (estimated ? "Estimate of low flows for " : "No estimate for ") + name + " " + where;
  $("result-title").className = "";
  $("result-table").hidden = !estimated;
  $("every-digit").hidden = !estimated;
  $("picture").hidden = !estimated;
  $("result-status").textContent = estimated ? (row.status === "extrapolated" ? "Extrapolated: the prediction limits are withheld." : "") : row.status;
  $("result-status").className = estimated ? "" : "refused";
  $("result-note").textContent = row.note || "";
  if (!estimated) {
    shownRow = null;
    // The status names each refused field: "area 900 is out of range: ...; slope ...".
    let first = true;
    for (const part of row.status.split("; ")) {
      const field = FIELDS.find((f) => part === f || part.startsWith(f + " ")) ||
        (part.startsWith("the shares") || part.startsWith("shares") ? "pct_region1" : null);
      if (field && showRefusal(field, part, first)) first = false;
    }
    return;
  }
  showRow("row-q72", row, "q72");
  showRow("row-q710", row, "q710");
  showDigits();
  shownRow = row;
  drawIntervals(row);
}

function svgElement(name, attributes, text) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (text !== undefined) element.textContent = text;
  return element;
}

// Each statistic's interval as a bar and its estimate as a dot, on a
// logarithmic axis spanning whole decades around every positive value. A
// zero flow (region 1's zero-flow rule) cannot stand on a log axis: it is a
// triangle at the axis's left end labelled "0", and a lower limit of zero
// runs to that end. A value the equations did not give (null, as region 2's
// Q(7,10) for a slope given as 99) is written "not estimated", never drawn
// as a flow. The picture is drawn at the width it is shown at, one unit a
// pixel, so that its text keeps its size on a phone.
function drawIntervals(row) {
  const holder = $("picture-svg");
  holder.textContent = "";
  const stats = [["Q(7,2)", "q72"], ["Q(7,10)", "q710"]];
  const values = [];
  for (const [, key] of stats) {
    for (const suffix of ["", "_lo", "_hi"]) {
      const v = row[key + suffix];
      if (typeof v === "number" && v > 0) values.push(v);
    }
  }
  const width = Math.max(280, Math.round(holder.clientWidth || 560));
  const height = 150, left = 70, right = 20, top = 16, rowGap = 42;
  const svg = svgElement("svg", {
    class: "intervals", viewBox: "0 0 " + width + " " + height, width: width, height: height, role: "img",
    "aria-label": "Q(7,2) and Q(7,10) with their 90 percent prediction intervals on a logarithmic flow axis",
  });
  let low = values.length ? Math.floor(Math.log10(Math.min(...values))) : -1;
  let high = values.length ? Math.ceil(Math.log10(Math.max(...values))) : 1;
  if (high <= low) high = low + 1;
  const x = (v) => left + (Math.log10(v) - low) / (high - low) * (width - left - right);
  const axisY = top + rowGap * stats.length + 4;
  svg.appendChild(svgElement("line", { class: "axis", x1: left, y1: axisY, x2: width - right, y2: axisY }));
  for (let d = low; d <= high; ++d) {
    const v = Math.pow(10, d);
    const px = x(v);
    svg.appendChild(svgElement("line", { class: "grid", x1: px, y1: top - 6, x2: px, y2: axisY }));
    const label = d >= 0 ? String(v) : v.toFixed(-d);
    svg.appendChild(svgElement("text", { class: "tick", x: px, y: axisY + 16, "text-anchor": "middle" }, label));
  }
  svg.appendChild(svgElement("text", { class: "tick", x: (left + width - right) / 2, y: axisY + 32, "text-anchor": "middle" },
    "flow, cubic feet per second (log scale)"));
  stats.forEach(([label, key], i) => {
    const y = top + 14 + rowGap * i;
    svg.appendChild(svgElement("text", { class: "label", x: 8, y: y + 4 }, label));
    drawStatistic(svg, row, label, key, { x, y, end: left });
  });
  holder.appendChild(svg);
}

// One statistic's row of the picture at height `at.y`; `at.end` is the
// axis's left end, where a zero flow stands.
function drawStatistic(svg, row, label, key, at) {
  const value = row[key], lo = row[key + "_lo"], hi = row[key + "_hi"];
  if (typeof value !== "number") {
    svg.appendChild(svgElement("text", { class: "not-estimated", x: at.end + 4, y: at.y + 4 }, label + " not estimated"));
    return;
  }
  const place = (v) => (v > 0 ? at.x(v) : at.end);
  const limits = typeof lo === "number" && typeof hi === "number";
  if (limits && hi > 0) {
    svg.appendChild(svgElement("line", { class: "bar", x1: place(lo), y1: at.y, x2: at.x(hi), y2: at.y }));
    for (const end of lo > 0 ? [lo, hi] : [hi]) {
      svg.appendChild(svgElement("line", { class: "cap", x1: at.x(end), y1: at.y - 7, x2: at.x(end), y2: at.y + 7 }));
    }
  }
  const words = label + " " + reportText(row, key) +
    (limits ? " (" + reportText(row, key + "_lo") + " to " + reportText(row, key + "_hi") + ")" : "");
  let mark;
  if (value > 0) {
    mark = svgElement("circle", { class: limits ? "dot" : "dot hollow", cx: at.x(value), cy: at.y, r: 5 });
  } else {
    const e = at.end;
    mark = svgElement("polygon", { class: limits ? "dot zero" : "dot zero hollow",
      points: e + "," + at.y + " " + (e + 9) + "," + (at.y - 6) + " " + (e + 9) + "," + (at.y + 6) });
    svg.appendChild(svgElement("text", { class: "zero-label", x: at.end + 13, y: at.y + 4 }, "0"));
  }
  mark.appendChild(svgElement("title", {}, words));
  svg.appendChild(mark);
}

async function estimate(event) {
  event.preventDefault();
  clearMessages();
  let response, body;
  try {
    response = await fetch("/api/v1/estimate?" + queryOf($("site-form")), { headers: { Accept: "application/json" } });
    body = await response.json();
  } catch (error) {
    $("result-title").textContent = "The service did not answer: " + error;
    return;
  }
  if (!response.ok) {
    const field = body.parameter || "";
    if (!showRefusal(field, body.error, true)) $("result-title").textContent = body.error;
    $("result-table").hidden = true;
    $("every-digit").hidden = true;
    $("picture").hidden = true;
    $("result-status").textContent = body.error;
    $("result-status").className = "refused";
    $("result-note").textContent = "";
    return;
  }
  showResult(body);
}

// RFC 4180 records of a CSV text, for showing the batch's answer.
function parseCsv(text, delimiter) {
  const records = [];
  let record = [], field = "", i = 0, quoted = false;
  while (i < text.length) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') { field += '"'; i += 2; continue; }
        quoted = false; ++i; continue;
      }
      field += c; ++i; continue;
    }
    if (c === '"' && field === "") { quoted = true; ++i; continue; }
    if (c === delimiter) { record.push(field); field = ""; ++i; continue; }
    if (c === "\n") { record.push(field); records.push(record); record = []; field = ""; ++i; continue; }
    if (c === "\r" && text[i + 1] === "\n") { ++i; continue; }
    field += c; ++i;
  }
  if (field !== "" || record.length) { record.push(field); records.push(record); }
  return records;
}

let downloadUrl = null;

// The column of the file's site id: the one --column names for it, or site_id.
function siteIdColumn(header) {
  let name = "site_id";
  for (const mapping of $("batch-columns").value.split(",")) {
    const [role, ...rest] = mapping.split("=");
    if (role.trim() === "site_id" && rest.length) name = rest.join("=").trim();
  }
  return header.indexOf(name);
}

// The order the file's table shows the batch's columns in: the site id, the
// status and the note first, where a reader sees them, then the rest in the
// batch's order (the download keeps the batch's). The status and the note
// are the batch's last columns but one and two: a file's own column of
// that name stays among the others.
function shownOrder(header, siteColumn) {
  const status = header.lastIndexOf("status"), note = header.lastIndexOf("note");
  const first = [siteColumn, status, note].filter((i) => i >= 0);
  return first.concat(header.map((_, i) => i).filter((i) => !first.includes(i)));
}

// The batch's answer as the file's table; refused rows are marked. Returns
// how many rows were refused.
function showFileTable(records, siteColumn) {
  const table = $("batch-table");
  const head = table.querySelector("thead"), rows = table.querySelector("tbody");
  head.textContent = "";
  rows.textContent = "";
  if (!records.length) return 0;
  const header = records[0];
  const order = shownOrder(header, siteColumn);
  const statusColumn = header.lastIndexOf("status");
  const tr = document.createElement("tr");
  for (const i of order) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = header[i];
    tr.appendChild(th);
  }
  head.appendChild(tr);
  let refused = 0;
  for (const record of records.slice(1)) {
    const row = document.createElement("tr");
    const estimated = statusColumn < 0 || record[statusColumn] === "ok" || record[statusColumn] === "extrapolated";
    if (!estimated) {
      row.className = "refused-row";
      ++refused;
    }
    for (const i of order) {
      const td = document.createElement("td");
      td.textContent = record[i] === undefined ? "" : record[i];
      td.dataset.label = header[i];
      if (i === statusColumn && !estimated) td.className = "refused";
      row.appendChild(td);
    }
    rows.appendChild(row);
  }
  return refused;
}

async function estimateFile(event) {
  event.preventDefault();
  const message = $("batch-message");
  message.textContent = "";
  const file = $("batch-file").files[0];
  if (!file) {
    message.textContent = "Choose a CSV file first.";
    $("batch-file").focus();
    return;
  }
  const delimiterChoice = $("batch-delimiter").value;
  const params = new URLSearchParams({ delimiter: delimiterChoice });
  if ($("batch-extrapolate").checked) params.set("extrapolate", "true");
  if ($("batch-decimal-comma").checked) params.set("decimal_comma", "true");
  // "area=DA_SQMI, site_id=Station": one column= for each, as --column.
  for (const mapping of $("batch-columns").value.split(",")) {
    if (mapping.trim() !== "") params.append("column", mapping.trim());
  }
  let response, text;
  try {
    response = await fetch("/api/v1/batch?" + params, { method: "POST", headers: { "Content-Type": "text/csv" }, body: file });
    text = await response.text();
  } catch (error) {
    message.textContent = "The service did not answer: " + error;
    return;
  }
  if (!response.ok) {
    let error = text;
    try { error = JSON.parse(text).error; } catch (ignored) { /* the text as it is */ }
    message.textContent = file.name + ": " + error;
    $("batch-table").hidden = true;
    $("batch-download").hidden = true;
    $("batch-summary").textContent = "";
    return;
  }
  const delimiter = delimiterChoice === "tab" ? "\t" : delimiterChoice;
  const records = parseCsv(text, delimiter);
  const refused = showFileTable(records, siteIdColumn(records[0] || []));
  const table = $("batch-table");
  table.hidden = false;
  const count = Math.max(0, records.length - 1);
  $("batch-summary").textContent = file.name + ": " + count + (count === 1 ? " row, " : " rows, ") + (count - refused) +
    " estimated, " + refused + " refused.";
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
  const link = $("batch-download");
  link.href = downloadUrl;
  link.download = file.name.replace(/\.[^.]*$/, "") + "-estimates.csv";
  link.hidden = false;
}

// A decimal comma goes with ';' between fields, as --decimal-comma has it.
function decimalCommaChanged() {
  if ($("batch-decimal-comma").checked && $("batch-delimiter").value === ",") $("batch-delimiter").value = ";";
}

async function start() {
  $("region").addEventListener("change", updateFields);
  $("every-digit").addEventListener("click", toggleDigits);
  $("batch-decimal-comma").addEventListener("change", decimalCommaChanged);
  window.addEventListener("resize", () => {
    if (shownRow && !$("picture").hidden) drawIntervals(shownRow);
  });
  $("site-form").addEventListener("submit", estimate);
  $("batch-form").addEventListener("submit", estimateFile);
  try {
    const response = await fetch("/api/v1/regions");
    regions = await response.json();
  } catch (error) {
    regions = null;
  }
  updateFields();
  try {
    const version = await (await fetch("/api/v1/version")).json();
    $("version").insertAdjacentText("beforeend", " " + version.name + " " + version.version + ".");
  } catch (error) { /* the footer without it */ }
  document.body.dataset.ready = "true";
}

start();
