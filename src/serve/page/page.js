// The page of q7est serve: one site's estimate from GET /api/v1/estimate,
// drawn as a table and as intervals on a log flow axis, and a CSV file's
// from POST /api/v1/batch. Every number shown is the service's own text.
"use strict";

const SVG = "http://www.w3.org/2000/svg";
const FIELDS = ["site_id", "region", "area", "slope", "precip", "pct_region1", "pct_region2", "pct_region3"];
const CHARACTERISTICS = ["area", "slope", "precip"];
let regions = null;  // GET /api/v1/regions, by region number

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

function showRow(id, row, key) {
  const cells = $(id).querySelectorAll("td");
  cells[0].textContent = resultText(row[key]);
  cells[1].textContent = resultText(row[key + "_lo"]);
  cells[2].textContent = resultText(row[key + "_hi"]);
}

function showResult(row) {
  const estimated = row.status === "ok" || row.status === "extrapolated";
  const name = row.site_id ? row.site_id : "the site";
  const where = row.region ? "in region " + row.region : "across regions";
  $("result-title").textContent = (estimated ? "Estimate of low flows for " : "No estimate for ") + name + " " + where;
  $("result-title").className = "";
  $("result-table").hidden = !estimated;
  $("picture").hidden = !estimated;
  $("result-status").textContent = estimated ? (row.status === "extrapolated" ? "Extrapolated: the prediction limits are withheld." : "") : row.status;
  $("result-status").className = estimated ? "" : "refused";
  $("result-note").textContent = row.note || "";
  if (!estimated) {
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
  drawIntervals(row);
}

function svgElement(name, attributes, text) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (text !== undefined) element.textContent = text;
  return element;
}

// Each statistic's interval as a bar and its estimate as a dot, on a
// logarithmic axis spanning whole decades around every positive value.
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
  const width = 560, height = 150, left = 70, right = 20, top = 16, rowGap = 42;
  const svg = svgElement("svg", {
    class: "intervals", viewBox: "0 0 " + width + " " + height, role: "img",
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
    const value = row[key], lo = row[key + "_lo"], hi = row[key + "_hi"];
    if (!(typeof value === "number" && value > 0)) {
      svg.appendChild(svgElement("text", { class: "zero", x: left, y: y + 4 }, "zero flow: not on a log axis"));
      return;
    }
    const limits = typeof lo === "number" && typeof hi === "number" && lo > 0 && hi > 0;
    if (limits) {
      svg.appendChild(svgElement("line", { class: "bar", x1: x(lo), y1: y, x2: x(hi), y2: y }));
      for (const end of [lo, hi]) svg.appendChild(svgElement("line", { class: "cap", x1: x(end), y1: y - 7, x2: x(end), y2: y + 7 }));
    }
    const dot = svgElement("circle", { class: limits ? "dot" : "dot hollow", cx: x(value), cy: y, r: 5 });
    dot.appendChild(svgElement("title", {}, label + " " + value + (limits ? " (" + lo + " to " + hi + ")" : "")));
    svg.appendChild(dot);
  });
  holder.appendChild(svg);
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
  const table = $("batch-table");
  const head = table.querySelector("thead"), rows = table.querySelector("tbody");
  head.textContent = "";
  rows.textContent = "";
  if (records.length) {
    const tr = document.createElement("tr");
    for (const name of records[0]) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = name;
      tr.appendChild(th);
    }
    head.appendChild(tr);
  }
  const statusColumn = records.length ? records[0].indexOf("status") : -1;
  let refused = 0;
  for (const record of records.slice(1)) {
    const tr = document.createElement("tr");
    record.forEach((value, i) => {
      const td = document.createElement("td");
      td.textContent = value;
      if (i === statusColumn && value !== "ok" && value !== "extrapolated") td.className = "refused";
      tr.appendChild(td);
    });
    if (statusColumn >= 0 && record[statusColumn] !== "ok" && record[statusColumn] !== "extrapolated") ++refused;
    rows.appendChild(tr);
  }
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

async function start() {
  $("region").addEventListener("change", updateFields);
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
