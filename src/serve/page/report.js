// The report of a site (or of every site, one page each) on the map of
// `q7est serve --dem`, for the browser to print (page.css and map.css hold
// its print rules): the basin on its relief, its characteristics with
// units and sources (each file's name and CRC-32, as the server read them
// at start), the estimates with their 90 percent limits in the report's
// digits (the "report" member of the basin's answer), the method, the
// program's version and the date.
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  let regions = null;
  let version = "";
  // The report's maps are never removed but dropped with their pages:
  // Leaflet's removal points each tile at a data: image, which the
  // service's Content-Security-Policy refuses (img-src 'self').

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = text;
    if (className) made.className = className;
    return made;
  }

  function table(head, rows) {
    const made = element("table");
    const thead = made.createTHead().insertRow();
    head.forEach((text) => thead.appendChild(element("th", text)));
    const body = made.createTBody();
    rows.forEach((cells) => {
      const tr = body.insertRow();
      cells.forEach((text, i) => tr.appendChild(element(i === 0 ? "th" : "td", text)));
    });
    return made;
  }

  const fileName = (meta, role) => {
    const file = (meta.files || []).find((f) => f.role === role);
    return file ? file.name : "";
  };

  function characteristics(row, meta) {
    const rows = [
      ["Drainage area", row.area, "square miles", fileName(meta, "dem") + " (" + row.cells + " cells)"],
      ["10-85 channel slope", row.slope, "feet per mile", fileName(meta, "dem")],
      ["Longest flow path", row.path_miles, "miles", fileName(meta, "dem")],
    ];
    if (row.precip !== "") rows.push(["Mean precipitation", row.precip, "inches", fileName(meta, "precip")]);
    if (row.region !== "") {
      rows.push(["Region", row.region, "", fileName(meta, "regions") || "the service's --region"]);
    } else {
      [1, 2, 3].forEach((r) => rows.push(["Share in region " + r, row["pct_region" + r], "percent", fileName(meta, "regions")]));
    }
    return rows;
  }

  // The regions whose equations make the estimate: the row's region, or
  // each one holding a share of the basin.
  function regionsUsed(row) {
    if (row.region !== "") return [Number(row.region)];
    return [1, 2, 3].filter((r) => Number(row["pct_region" + r]) > 0);
  }

  function method(row) {
    const used = regionsUsed(row);
    const ranges = used.map((r) => {
      const region = regions.regions.find((g) => g.region === r);
      return "region " + r + ": " + region.characteristics.map((c) =>
        c.label.toLowerCase() + " " + c.min + " to " + c.max + " " + c.unit).join(", ");
    });
    return "Q(7,2) and Q(7,10) are estimated by the regression equations of " +
      (used.length === 1 ? "region " + used[0] : "regions " + used.join(" and ") +
       ", each weighted by its share of the drainage area") +
      ", from the basin's characteristics measured on the elevation model; the equations apply within " +
      ranges.join("; ") + ". The lower and upper limits are the " + regions.interval + ".";
  }

  function estimates(answer) {
    const report = answer.report;
    const text = (key) => (report[key] === null ? "not estimated" : report[key]);
    return [["Q(7,2)", text("q72"), text("q72_lo"), text("q72_hi")],
            ["Q(7,10)", text("q710"), text("q710_lo"), text("q710_hi")]];
  }

  function page(site, answer, meta, date) {
    const row = answer.row;
    const article = element("article", undefined, "report-page");
    article.appendChild(element("h2", "Low-flow estimate: " + (site.site_id || "site")));
    const degrees = answer.outlet_lonlat
      ? "; longitude " + answer.outlet_lonlat[0].toFixed(6) + ", latitude " + answer.outlet_lonlat[1].toFixed(6) : "";
    article.appendChild(element("p", "Point " + row.x + ", " + row.y + "; outlet " + row.outlet_x + ", " + row.outlet_y +
      " (moved " + row.snap_distance + ")" + degrees + "; " + meta.system + ".", "report-place"));
    const map = element("div", undefined, "report-map");
    map.setAttribute("aria-label", "The basin of " + (site.site_id || "the site") + " on the elevation model's relief");
    article.appendChild(map);
    article.appendChild(element("h3", "Basin characteristics"));
    article.appendChild(table(["Characteristic", "Value", "Unit", "Source"], characteristics(row, meta)));
    article.appendChild(element("h3", "Estimates, in cubic feet per second, with their 90 percent prediction limits"));
    article.appendChild(table(["Statistic", "Estimate", "Lower", "Upper"], estimates(answer)));
    const note = [row.status === "ok" ? "" : row.status, row.note].filter((t) => t).join("; ");
    article.appendChild(element("p", note ? "Note: " + note : "Note: none.", "report-note"));
    article.appendChild(element("p", method(row), "report-method"));
    article.appendChild(element("h3", "Sources"));
    article.appendChild(table(["File", "Holds", "CRC-32"], (meta.files || []).map((f) =>
      [f.name, { dem: "elevation model", precip: "precipitation raster", regions: "region layer" }[f.role],
       f.crc32 || "not read"])));
    article.appendChild(element("p", "q7est " + version + ", " + date + ".", "report-footer"));
    return { article, map, answer };
  }

  function drawMap(parts, drawn) {
    const meta = parts.meta;
    const map = L.map(drawn.map, {
      crs: parts.rasterCrs(meta), zoomControl: false, attributionControl: false, dragging: false,
      scrollWheelZoom: false, doubleClickZoom: false, boxZoom: false, keyboard: false, touchZoom: false,
      zoomSnap: 0, maxZoom: meta.top_zoom + 3, trackResize: false,
    });
    const outline = L.geoJSON(drawn.answer.outline, {
      coordsToLatLng: parts.toLatLng, style: { color: "#b3261e", weight: 2, fillOpacity: 0.1 },
    });
    map.fitBounds(outline.getBounds(), { padding: [16, 16] });
    parts.tiles(meta, meta.top_zoom).addTo(map);
    outline.addTo(map);
    L.polyline(drawn.answer.flow_path.map(parts.toLatLng), { color: "#0b3d91", weight: 2 }).addTo(map);
    L.circleMarker(parts.toLatLng(drawn.answer.outlet), { radius: 5, color: "#b3261e", fillOpacity: 1 }).addTo(map);
  }

  async function open(list) {
    const parts = window.q7estMapParts;
    if (!regions) regions = await (await fetch("/api/v1/regions")).json();
    if (!version) version = (await (await fetch("/api/v1/version")).json()).version;
    const date = new Date().toISOString().slice(0, 10);
    const ready = list.filter((site) => site.answer && !site.answer.error);
    const pages = ready.map((site) => page(site, site.answer, parts.meta, date));
    $("report-pages").replaceChildren(...pages.map((p) => p.article));
    if (!pages.length) $("report-pages").appendChild(element("p", "No site has an estimate to report."));
    document.body.classList.add("reporting");
    $("report").hidden = false;
    pages.forEach((p) => drawMap(parts, p));
    window.scrollTo(0, 0);
  }

  function close() {
    document.body.classList.remove("reporting");
    $("report").hidden = true;
    $("report-pages").replaceChildren();
  }

  document.addEventListener("DOMContentLoaded", () => {
    $("report-print").addEventListener("click", () => window.print());
    $("report-close").addEventListener("click", close);
  });
  window.q7estReport = { open, close };
})();
