// The study's sites on the map of `q7est serve --dem`: each point measured
// joins a list kept in the browser's storage; the list downloads as the
// basin command's CSV and GeoJSON (written by the server, POST
// /api/v1/map/points), takes an uploaded file of points, and prints as a
// report of each site. The rows shown are always the server's texts.
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const storageKey = "q7est-sites";
  // Each site: its id, its point as the server wrote it (x, y), and the
  // latest answer for it (not stored: measured again on a reload).
  const sites = [];
  let parts = null;
  let drawn = null;

  function save() {
    try {
      localStorage.setItem(storageKey, JSON.stringify(sites.map((s) => ({ site_id: s.site_id, x: s.x, y: s.y }))));
    } catch (e) {
      $("sites-message").textContent = "the list cannot be kept in this browser: " + e.message;
    }
  }

  function stored() {
    try {
      const list = JSON.parse(localStorage.getItem(storageKey) || "[]");
      return Array.isArray(list) ? list.filter((s) => s && typeof s.x === "string" && typeof s.y === "string") : [];
    } catch (e) {
      return [];
    }
  }

  // A field of a CSV row, quoted where RFC 4180 asks.
  const csvField = (text) => (/[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text);

  // The list as a points file of `q7est basin --points`.
  const pointsFile = () =>
    "site_id,x,y\n" + sites.map((s) => [s.site_id, s.x, s.y].map(csvField).join(",") + "\n").join("");

  // The basin of a point: ?x=&y= or ?lon=&lat=, the answer or {error}.
  async function basinOf(query) {
    for (let attempt = 0; ; ++attempt) {
      const response = await fetch("/api/v1/map/basin?" + query);
      if (response.status === 503 && attempt < 20) {
        await new Promise((done) => setTimeout(done, 500));
        continue;
      }
      const answer = await response.json();
      return response.ok ? answer : { error: answer.error || "the basin cannot be measured" };
    }
  }
  const pointQuery = (x, y) => "x=" + encodeURIComponent(x) + "&y=" + encodeURIComponent(y);

  function nextId() {
    const taken = new Set(sites.map((s) => s.site_id));
    let n = sites.length + 1;
    while (taken.has("site " + n)) ++n;
    return "site " + n;
  }

  function add(siteId, answer) {
    sites.push({ site_id: siteId, x: answer.row.x, y: answer.row.y, answer });
    save();
    render();
  }

  // The drawings of every site's basin, and the list's table.
  function render() {
    $("sites").hidden = false;
    draw();
    const body = $("sites-table").tBodies[0];
    body.replaceChildren(...sites.map((site, index) => siteRow(site, index)));
    // Each cell named by its column, for the phone's stacked rows (map.css).
    const names = [...$("sites-table").tHead.rows[0].cells].map((th) => th.textContent);
    [...body.rows].forEach((tr) => [...tr.cells].forEach((td, i) => (td.dataset.label = names[i])));
    $("sites-empty").hidden = sites.length > 0;
  }

  function draw() {
    if (drawn) {
      drawn.clearLayers();
      sites.filter((s) => s.answer && !s.answer.error).forEach((s) => {
        L.geoJSON(s.answer.outline, {
          coordsToLatLng: parts.toLatLng, style: { color: "#7a1f8f", weight: 1, fillOpacity: 0.05 },
        }).addTo(drawn);
        L.circleMarker(parts.toLatLng(s.answer.outlet), { radius: 4, color: "#7a1f8f", fillOpacity: 1 })
          .bindTooltip(s.site_id).addTo(drawn);
      });
    }
  }

  function cell(tr, text) {
    const td = document.createElement("td");
    td.textContent = text;
    tr.appendChild(td);
    return td;
  }

  function button(text, label, action) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = text;
    b.setAttribute("aria-label", label);
    b.addEventListener("click", action);
    return b;
  }

  function siteRow(site, index) {
    const tr = document.createElement("tr");
    const name = document.createElement("input");
    name.type = "text";
    name.value = site.site_id;
    name.className = "site-id";
    name.setAttribute("aria-label", "Site id of the point " + site.x + ", " + site.y);
    name.addEventListener("change", () => {
      site.site_id = name.value;
      save();
      draw();
    });
    const first = document.createElement("td");
    first.appendChild(name);
    tr.appendChild(first);
    const answer = site.answer;
    const report = answer && answer.report;
    const flow = (key) => (report ? (report[key] === null ? "not estimated" : report[key]) : "");
    cell(tr, answer && !answer.error ? answer.row.status : answer ? "refused: " + answer.error : "measuring...");
    cell(tr, site.x + ", " + site.y);
    cell(tr, answer && answer.row ? answer.row.area : "");
    cell(tr, flow("q72"));
    cell(tr, flow("q710"));
    const actions = cell(tr, "");
    actions.className = "site-actions";
    actions.append(
      button("Show", "Show the basin of " + site.site_id, () => show(site)),
      button("Re-snap", "Measure the basin of " + site.site_id + " again", () => resnap(site)),
      button("Report", "Report of " + site.site_id, () => window.q7estReport.open([site])),
      button("Remove", "Remove " + site.site_id, () => {
        sites.splice(index, 1);
        save();
        render();
      }));
    return tr;
  }

  function show(site) {
    if (!site.answer || site.answer.error) return;
    parts.drawBasin(parts.basin, site.answer);
    parts.showBasin(site.answer, parts.meta);
    parts.map.fitBounds(L.geoJSON(site.answer.outline, { coordsToLatLng: parts.toLatLng }).getBounds());
  }

  // The point's basin measured again, as the server snaps it now.
  async function resnap(site) {
    site.answer = await basinOf(pointQuery(site.x, site.y));
    render();
    show(site);
  }

  // A CSV file's rows as arrays of fields (RFC 4180: quotes, CRLF).
  function csvRows(text) {
    const rows = [];
    let row = [], field = "", quoted = false;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') field += text[++i];
        else if (c === '"') quoted = false;
        else field += c;
      } else if (c === '"') quoted = true;
      else if (c === ",") row.push(field), (field = "");
      else if (c === "\n" || c === "\r") {
        if (c === "\r" && text[i + 1] === "\n") ++i;
        row.push(field), rows.push(row), (row = []), (field = "");
      } else field += c;
    }
    if (field !== "" || row.length) row.push(field), rows.push(row);
    return rows.filter((r) => r.some((f) => f.trim() !== ""));
  }

  // An uploaded file of points: site_id with x and y in the raster's
  // coordinates, or with lon and lat (longitude, latitude); each answered.
  async function upload(file) {
    const rows = csvRows(await file.text());
    const header = (rows.shift() || []).map((name) => name.trim().toLowerCase());
    const column = (...names) => names.map((n) => header.indexOf(n)).find((i) => i >= 0);
    const id = column("site_id"), x = column("x"), y = column("y");
    const lon = column("lon", "longitude"), lat = column("lat", "latitude");
    const raster = x !== undefined && y !== undefined;
    if (id === undefined || (!raster && (lon === undefined || lat === undefined))) {
      $("sites-message").textContent = file.name + ": the header names site_id, and x and y or lon and lat";
      return;
    }
    const refused = [];
    for (const row of rows) {
      const value = (i) => (row[i] || "").trim();
      const answer = await basinOf(raster ? pointQuery(value(x), value(y))
                                          : "lon=" + encodeURIComponent(value(lon)) + "&lat=" + encodeURIComponent(value(lat)));
      if (answer.error) refused.push(value(id) + ": " + answer.error);
      else add(value(id), answer);
    }
    $("sites-message").textContent = file.name + ": " + (rows.length - refused.length) + " of " + rows.length +
      " points measured" + (refused.length ? "; refused: " + refused.join("; ") : "");
  }

  // The list as the basin command writes it, from the server.
  async function download(format, name) {
    const response = await fetch("/api/v1/map/points?format=" + format,
                                 { method: "POST", headers: { "Content-Type": "text/csv" }, body: pointsFile() });
    const text = await response.text();
    if (!response.ok) {
      $("sites-message").textContent = JSON.parse(text).error;
      return;
    }
    const link = $("sites-link");
    if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([text], { type: format === "csv" ? "text/csv" : "application/geo+json" }));
    link.download = name;
    link.click();
  }

  async function start() {
    parts = window.q7estMapParts;
    drawn = L.layerGroup().addTo(parts.map);
    document.addEventListener("q7est-basin", (event) => add(nextId(), event.detail));
    $("sites-csv").addEventListener("click", () => download("csv", "sites.csv"));
    $("sites-geojson").addEventListener("click", () => download("geojson", "sites.geojson"));
    $("sites-upload").addEventListener("change", (event) => {
      if (event.target.files.length) upload(event.target.files[0]);
    });
    $("sites-report").addEventListener("click", () => window.q7estReport.open(sites));
    stored().forEach((s) => sites.push({ site_id: String(s.site_id), x: s.x, y: s.y, answer: null }));
    render();
    for (const site of sites) site.answer = await basinOf(pointQuery(site.x, site.y));
    render();
  }

  window.q7estSites = { sites, pointsFile };
  document.addEventListener("q7est-map-ready", start);
})();
