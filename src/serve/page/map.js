// The map of `q7est serve --dem DEM`: the elevation model's tiles drawn by
// the server, the regions' boundaries, and a click (or typed coordinates)
// measuring the basin of a point, drawn with its figures and estimates.
// Without --dem the map's state is "none" and the section stays hidden.
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);

  // The raster's coordinates as Leaflet's latitude (y) and longitude (x);
  // at zoom z a pixel is 2^(top_zoom - z) cells, the north-west corner at 0.
  function rasterCrs(meta) {
    const scale = Math.pow(2, -meta.top_zoom);
    return L.extend({}, L.CRS.Simple, {
      transformation: new L.Transformation(scale / meta.dx, -meta.x0 * scale / meta.dx,
                                           -scale / meta.dy, meta.y0 * scale / meta.dy),
    });
  }

  const toLatLng = (point) => L.latLng(point[1], point[0]);

  // Longitude and latitude of a point of the raster, interpolated between
  // the lattice of points the server transformed; null without one.
  function lonLat(meta, x, y) {
    const lattice = meta.lonlat_lattice;
    if (!lattice) return null;
    const n = lattice.steps;
    const clamp = (t) => Math.min(Math.max(t, 0), n);
    const u = clamp(((x - meta.x0) / (meta.width * meta.dx)) * n);
    const v = clamp(((meta.y0 - y) / (meta.height * meta.dy)) * n);
    const c = Math.min(Math.floor(u), n - 1), r = Math.min(Math.floor(v), n - 1);
    const at = (row, column) => lattice.lonlat[row * (n + 1) + column];
    const mix = (k) => {
      const top = at(r, c)[k] + (at(r, c + 1)[k] - at(r, c)[k]) * (u - c);
      const bottom = at(r + 1, c)[k] + (at(r + 1, c + 1)[k] - at(r + 1, c)[k]) * (u - c);
      return top + (bottom - top) * (v - r);
    };
    return [mix(0), mix(1)];
  }

  // A scale bar of a round length, at most 120 pixels, in metres and in
  // miles: a pixel of zoom z spans 2^(top_zoom - z) cells.
  function scaleBar(meta) {
    const bar = L.control({ position: "bottomleft" });
    bar.onAdd = (map) => {
      const box = L.DomUtil.create("div", "map-scale");
      const round = (most) => {
        const power = Math.pow(10, Math.floor(Math.log10(most)));
        return [5, 2, 1].map((k) => k * power).find((length) => length <= most) || power;
      };
      const draw = () => {
        const metresPerPixel = meta.cell_metres[0] * Math.pow(2, meta.top_zoom - map.getZoom());
        const metres = round(120 * metresPerPixel);
        const miles = round((120 * metresPerPixel) / 1609.344);
        box.replaceChildren(...[[metres, metres >= 1000 ? metres / 1000 + " km" : metres + " m"],
                                [miles * 1609.344, miles + " mi"]].map(([length, text]) => {
          const line = L.DomUtil.create("div", "map-scale-line");
          line.style.width = Math.round(length / metresPerPixel) + "px";
          line.textContent = text;
          return line;
        }));
      };
      map.on("zoomend", draw);
      draw();
      return box;
    };
    return bar;
  }

  function figureRows(answer, meta) {
    const row = answer.row;
    const degrees = answer.outlet_lonlat
      ? "; longitude " + answer.outlet_lonlat[0].toFixed(6) + ", latitude " + answer.outlet_lonlat[1].toFixed(6) : "";
    const rows = [
      ["Point", row.x + ", " + row.y],
      ["Outlet", row.outlet_x + ", " + row.outlet_y + " (moved " + row.snap_distance + ")" + degrees],
      ["Drainage area", row.area + " square miles (" + row.cells + " cells of " + meta.dem + ")"],
      ["10-85 slope", row.slope + " feet per mile (" + meta.dem + ")"],
      ["Longest flow path", row.path_miles + " miles"],
    ];
    if (row.precip !== undefined && row.precip !== "") rows.push(["Mean precipitation", row.precip + " inches (" + meta.precip + ")"]);
    if (row.region !== undefined && row.region !== "") {
      rows.push(["Region", row.region + (meta.regions ? " (" + meta.regions + ")" : "")]);
    } else {
      rows.push(["Region shares", [1, 2, 3].map((r) => "region " + r + " " + row["pct_region" + r] + " %").join(", ")]);
    }
    return rows;
  }

  function fillTable(body, rows) {
    body.replaceChildren(...rows.map((cells) => {
      const tr = document.createElement("tr");
      cells.forEach((text, i) => {
        const cell = document.createElement(i === 0 ? "th" : "td");
        cell.textContent = text === undefined || text === null ? "" : String(text);
        tr.appendChild(cell);
      });
      return tr;
    }));
  }

  function showBasin(answer, meta) {
    const row = answer.row;
    fillTable($("map-figures").tBodies[0], figureRows(answer, meta));
    const shown = (v) => (v === undefined || v === null || v === "" ? "not estimated" : v);
    fillTable($("map-estimates").tBodies[0], [
      ["Q(7,2)", shown(row.q72), row.q72_lo, row.q72_hi],
      ["Q(7,10)", shown(row.q710), row.q710_lo, row.q710_hi],
    ]);
    $("map-note").textContent = row.status === "ok" ? row.note : [row.status, row.note].filter((t) => t).join("; ");
    $("map-basin").hidden = false;
    // The page's own estimate, with its interval picture, for the same row
    // (page.js), when the page has it.
    if (typeof showResult === "function") showResult(row);
  }

  function drawBasin(layer, answer) {
    layer.clearLayers();
    L.geoJSON(answer.outline, { coordsToLatLng: toLatLng, style: { color: "#b3261e", weight: 2, fillOpacity: 0.12 } }).addTo(layer);
    L.polyline(answer.flow_path.map(toLatLng), { color: "#0b3d91", weight: 3 }).addTo(layer);
    L.polyline(answer.snap_line.map(toLatLng), { color: "#000", weight: 2, dashArray: "4 4" }).addTo(layer);
    const dot = (point, colour, title) =>
      L.circleMarker(toLatLng(point), { radius: 5, color: colour, fillOpacity: 1 }).bindTooltip(title).addTo(layer);
    dot(answer.p10, "#f0b400", "10 percent of the flow path");
    dot(answer.p85, "#f0b400", "85 percent of the flow path");
    dot(answer.outlet, "#b3261e", "Outlet");
  }

  async function measure(x, y, meta, layer) {
    $("map-message").textContent = "";
    const response = await fetch("/api/v1/map/basin?x=" + encodeURIComponent(x) + "&y=" + encodeURIComponent(y));
    const answer = await response.json();
    if (!response.ok) {
      $("map-message").textContent = answer.error || "the basin cannot be measured";
      layer.clearLayers();
      $("map-basin").hidden = true;
      return;
    }
    drawBasin(layer, answer);
    showBasin(answer, meta);
    // The study's list (sites.js) takes each point measured here.
    document.dispatchEvent(new CustomEvent("q7est-basin", { detail: answer }));
  }

  // The map, from the raster's place alone (a preview's metadata has it):
  // its tiles, scale bar and cursor; `shown.meta` the latest metadata.
  function createMap(meta, shown) {
    const bounds = L.latLngBounds([meta.extent[1], meta.extent[0]], [meta.extent[3], meta.extent[2]]);
    const map = L.map("map", { crs: rasterCrs(meta), minZoom: 0, maxZoom: meta.top_zoom + 3, attributionControl: false });
    map.fitBounds(bounds);
    scaleBar(meta).addTo(map);
    map.on("mousemove", (e) => {
      const x = e.latlng.lng, y = e.latlng.lat;
      const degrees = lonLat(shown.meta, x, y);
      $("map-cursor").textContent = "x " + x.toFixed(2) + ", y " + y.toFixed(2) + " (" + meta.system + ")" +
        (degrees ? "; longitude " + degrees[0].toFixed(5) + ", latitude " + degrees[1].toFixed(5) + " (WGS 84)" : "");
    });
    window.q7estMap = map;
    return map;
  }

  // The tiles down to `nativeZoom` (a preview's coarser), magnified beyond.
  function tiles(meta, nativeZoom) {
    // A hundredth of a cell inside the edges: Leaflet asks for the tiles
    // that touch its bounds, and those beyond the raster do not exist.
    const inset = Math.min(meta.dx, meta.dy) / 100;
    const tiled = L.latLngBounds([meta.extent[1] + inset, meta.extent[0] + inset],
                                 [meta.extent[3] - inset, meta.extent[2] - inset]);
    return L.tileLayer("/api/v1/map/tiles/{z}/{x}/{y}.png", {
      tileSize: meta.tile_size, minZoom: 0, maxNativeZoom: nativeZoom, maxZoom: meta.top_zoom + 3, bounds: tiled,
      noWrap: true,
    });
  }

  // Once conditioned: the regions, clicks and typed points.
  function finishMap(map, meta) {
    const basin = L.layerGroup().addTo(map);
    if (meta.regions) {
      fetch("/api/v1/map/regions").then((r) => r.json()).then((data) => {
        L.geoJSON(data, {
          coordsToLatLng: toLatLng, style: { color: "#6a4b00", weight: 1.5, fill: false },
          onEachFeature: (feature, layer) =>
            layer.bindTooltip("Region " + feature.properties.region, { permanent: true, direction: "center" }),
        }).addTo(map);
      });
    }
    map.on("click", (e) => measure(e.latlng.lng, e.latlng.lat, meta, basin));
    window.q7estMapParts = { map, meta, basin, drawBasin, showBasin, rasterCrs, tiles, toLatLng };
    document.dispatchEvent(new CustomEvent("q7est-map-ready"));
    $("map-form").addEventListener("submit", (event) => {
      event.preventDefault();
      const parts = $("map-point").value.split(",").map((t) => t.trim());
      if (parts.length !== 2 || parts.some((t) => t === "" || !Number.isFinite(Number(t)))) {
        $("map-message").textContent = "the point is X,Y in the raster's coordinates";
        return;
      }
      measure(parts[0], parts[1], meta, basin);
    });
  }

  // Polls the map's state: while the raster is conditioned, its step and,
  // for a large raster, a coarse preview; then the map itself.
  async function watch(shown) {
    const response = await fetch("/api/v1/map");
    if (!response.ok) return;
    const meta = await response.json();
    if (meta.state === "none") return;
    $("map-section").hidden = false;
    if (meta.state === "conditioning") {
      $("map-status").textContent = "Conditioning the elevation model, step " + meta.step + " of " + meta.steps +
        ": " + meta.doing + "...";
      if (meta.preview_zoom !== undefined && !shown.map) {
        shown.meta = meta;
        shown.map = createMap(meta, shown);
        shown.tiles = tiles(meta, meta.preview_zoom).addTo(shown.map);
      }
      setTimeout(() => watch(shown), 1000);
      return;
    }
    if (meta.state === "failed") {
      $("map-status").textContent = "The elevation model cannot be used: " + meta.error;
      return;
    }
    $("map-status").textContent = "";
    $("map-about").textContent = meta.dem + ": " + meta.width + " x " + meta.height + " cells, " + meta.system +
      "; streams drain at least " + meta.stream_area + " square miles. Click a stream, or type a point.";
    shown.meta = meta;
    if (!shown.map) shown.map = createMap(meta, shown);
    if (shown.tiles) shown.map.removeLayer(shown.tiles);
    shown.tiles = tiles(meta, meta.top_zoom).addTo(shown.map);
    finishMap(shown.map, meta);
  }

  if (typeof L !== "undefined") watch({ map: null, tiles: null, meta: null });
})();
