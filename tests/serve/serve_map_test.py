"""q7est serve --dem against real clients over loopback: the map's metadata,
its tiles, the regions' outlines, a point's basin (exactly the row of
`q7est basin --at`), the refusals, and a storm of clicks.

The rasters and the regions layer are written here through GDAL: a valley
300 cells wide and 200 long, of 30 m cells in UTM 18N, falling south, its
stream down column 150; a precipitation raster rising eastwards; regions
1 (west) and 3 (east) split at column 100.

Usage: serve_map_test.py Q7EST SOURCE_DIR
"""
import atexit
import concurrent.futures
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import Server, check, main  # noqa: E402

import numpy as np  # noqa: E402
from osgeo import gdal, ogr, osr  # noqa: E402

gdal.UseExceptions()
ROWS, COLUMNS, CELL, X0, Y0 = 200, 300, 30.0, 500000.0, 4100000.0
WORK = tempfile.mkdtemp(prefix="q7est-map-")
atexit.register(shutil.rmtree, WORK, True)


def utm():
    system = osr.SpatialReference()
    system.ImportFromEPSG(32618)
    return system


def wgs84():
    system = osr.SpatialReference()
    system.ImportFromEPSG(4326)
    system.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return system


def write_raster(name, values, cell=CELL):
    path = os.path.join(WORK, name)
    rows, columns = values.shape
    raster = gdal.GetDriverByName("GTiff").Create(path, columns, rows, 1, gdal.GDT_Float32)
    raster.SetGeoTransform((X0, cell, 0, Y0, 0, -cell))
    raster.SetProjection(utm().ExportToWkt())
    raster.GetRasterBand(1).WriteArray(values.astype(np.float32))
    raster = None
    return path


def write_inputs(rows=ROWS, columns=COLUMNS, name="", cell=CELL):
    column = np.arange(columns)[None, :]
    row = np.arange(rows)[:, None]
    # 0.5 % up the valley's sides, 0.1 % down it: slopes within region 3's range.
    z = 100 + 0.005 * np.abs(column - columns // 2) * cell + 0.001 * (rows - 1 - row) * cell
    dem = write_raster(name + "dem.tif", z, cell=cell)
    precip = write_raster(name + "precip.tif", 54 + np.arange(columns // 10)[None, :] / 10 + np.zeros((rows // 10, 1)),
                          cell=10 * cell)
    regions = os.path.join(WORK, name + "regions.gpkg")
    source = ogr.GetDriverByName("GPKG").CreateDataSource(regions)
    layer = source.CreateLayer("regions", utm(), ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("REGION", ogr.OFTInteger))
    split = X0 + columns // 3 * cell
    for number, west, east in ((1, X0, split), (3, split, X0 + columns * cell)):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("REGION", number)
        feature.SetGeometry(ogr.CreateGeometryFromWkt(
            "POLYGON ((%r %r, %r %r, %r %r, %r %r, %r %r))" %
            (west, Y0, east, Y0, east, Y0 - rows * cell, west, Y0 - rows * cell, west, Y0)))
        layer.CreateFeature(feature)
    source = None
    return dem, precip, regions


DEM, PRECIP, REGIONS = write_inputs()
LAYERS = ["--dem", DEM, "--precip", PRECIP, "--regions", REGIONS, "--region-field", "REGION"]


def layers(dem, precip, regions):
    return ["--dem", dem, "--precip", precip, "--regions", regions, "--region-field", "REGION"]


STEPS = ["reading the elevations", "filling the depressions", "directing the flow", "accumulating the flow",
         "opening the other files"]


def map_server(binary, *options, inputs=(DEM, PRECIP, REGIONS)):
    """A server once its map is ready, every state seen until then checked:
    the steps of the conditioning in order, and the map's resources 503."""
    server = Server(binary, *layers(*inputs), *options)
    last = 0
    for _ in range(1200):
        status, _, body = server.request("GET", "/api/v1/map")
        meta = json.loads(body)
        if status == 200 and meta["state"] == "ready":
            return server
        check(meta["state"] == "conditioning" and meta["steps"] == 5 and last <= meta["step"] <= 5, meta)
        check(meta["doing"] == STEPS[meta["step"] - 1] and set(meta) == {"state", "step", "steps", "doing"}, meta)
        last = meta["step"]
        status, headers, _ = server.request("GET", "/api/v1/map/tiles/0/0/0.png")
        check(status in (503, 200) and (status == 200 or headers["retry-after"] == "1"), (status, headers))
        time.sleep(0.01)
    server.stop()
    raise AssertionError("the map never became ready")


def basin_command(binary, *point):
    return subprocess.run([binary, "basin", *LAYERS, *point], capture_output=True, text=True)


def png_pixels(data):
    """(width, height, RGBA rows) of a PNG of one IDAT chunk and unfiltered rows, checking every CRC."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG: %r" % data[:8])
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        check(crc == zlib.crc32(kind + body), "bad CRC in %r" % kind)
        chunks[kind] = body
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    check((depth, colour) == (8, 6), "not 8-bit RGBA")
    raw = zlib.decompress(chunks[b"IDAT"])
    check(len(raw) == height * (1 + 4 * width), "wrong image size")
    rows = [raw[r * (1 + 4 * width) + 1:(r + 1) * (1 + 4 * width)] for r in range(height)]
    return width, height, rows


def test_metadata_and_tiles(binary, source):
    with map_server(binary) as server:
        status, _, body = server.request("GET", "/api/v1/map")
        meta = json.loads(body)
        check(status == 200, status)
        for name, want in (("width", 300), ("height", 200), ("top_zoom", 1), ("tile_size", 256),
                           ("extent", [500000, 4094000, 509000, 4100000]), ("system", "WGS 84 / UTM zone 18N"),
                           # A quarter of region 2's smallest area, 2.08 square miles: 0.52 square
                           # miles are 1346777.6 m^2, 1496.4 cells of 900 m^2.
                           ("stream_area", 0.52), ("stream_cells", 1497)):
            check(meta[name] == want, "%s: %r" % (name, meta[name]))
        # The lattice the page interpolates longitude and latitude in: its
        # corners as PROJ puts the raster's corners (through osr here).
        to_lonlat = osr.CoordinateTransformation(utm(), wgs84())
        lattice = meta["lonlat_lattice"]
        check(lattice["steps"] == 8 and len(lattice["lonlat"]) == 81, lattice)
        for index, (x, y) in ((0, (500000, 4100000)), (8, (509000, 4100000)), (80, (509000, 4094000))):
            lon, lat, _ = to_lonlat.TransformPoint(x, y)
            check(abs(lattice["lonlat"][index][0] - lon) < 1e-9 and abs(lattice["lonlat"][index][1] - lat) < 1e-9,
                  (index, lattice["lonlat"][index], lon, lat))
        check(meta["cell_metres"] == [30, 30], meta["cell_metres"])
        # Zoom 1 shows a cell a pixel: column 150, the stream, is blue down
        # its rows; beside it the relief, opaque; past the raster, clear.
        status, headers, body = server.request("GET", "/api/v1/map/tiles/1/0/0.png")
        check(status == 200 and headers["content-type"] == "image/png", (status, headers))
        width, height, rows = png_pixels(body)
        check((width, height) == (256, 256), (width, height))
        check(tuple(rows[150][150 * 4:151 * 4]) == (30, 90, 220, 255), rows[150][600:604])
        check(rows[150][140 * 4 + 3] == 255 and tuple(rows[150][140 * 4:140 * 4 + 3]) != (30, 90, 220), "relief")
        check(rows[220][10 * 4 + 3] == 0, "row 220 is past the raster's 200")
        # Zoom 0: two cells a pixel, the whole raster on one tile.
        status, _, body = server.request("GET", "/api/v1/map/tiles/0/0/0.png")
        _, _, rows = png_pixels(body)
        check(rows[99][150 * 4 + 3] == 0 and rows[99][149 * 4 + 3] == 255, "zoom 0 is 150 x 100 pixels")
        check(tuple(rows[50][75 * 4:75 * 4 + 3]) == (30, 90, 220), "the stream at zoom 0")
        # The same bytes from the cache.
        check(server.request("GET", "/api/v1/map/tiles/0/0/0.png")[2] == body, "cached tile differs")


def test_regions_outlines(binary, source):
    with map_server(binary) as server:
        status, headers, body = server.request("GET", "/api/v1/map/regions")
        check(status == 200 and headers["content-type"] == "application/geo+json", (status, headers))
        features = json.loads(body)["features"]
        check([f["properties"]["region"] for f in features] == [1, 3], features)
        ring = features[0]["geometry"]["coordinates"][0]
        check([500000, 4100000] in ring and [503000, 4094000] in ring, ring)


# Points: the valley's mouth (the whole raster's basin, across both regions),
# one beside the stream that snaps to it, and one up a side slope in region 1
# (a basin too small for the equations, refused by them with its figures).
POINTS = [("504515", "4094015"), ("504470", "4096010"), ("501015", "4098015")]


def test_basin_is_the_rows_of_the_basin_command(binary, source):
    with map_server(binary) as server:
        for x, y in POINTS:
            status, _, body = server.request("GET", "/api/v1/map/basin?x=%s&y=%s" % (x, y))
            check(status == 200, (x, y, status, body))
            answer = json.loads(body)
            command = basin_command(binary, "--at", "%s,%s" % (x, y))
            check(command.returncode == 0, command.stderr)
            check(answer["csv"] == command.stdout, "%s,%s:\n%s\n%s" % (x, y, answer["csv"], command.stdout))
            jsonl = basin_command(binary, "--at", "%s,%s" % (x, y), "--format", "jsonl").stdout
            check(answer["row"] == json.loads(jsonl), answer["row"])
            row = answer["row"]
            check(answer["outlet"] == [float(row["outlet_x"]), float(row["outlet_y"])], answer["outlet"])
            check(answer["snap_line"] == [[float(x), float(y)], answer["outlet"]], answer["snap_line"])
            check(answer["flow_path"][-1] == answer["outlet"], "the flow path ends at the outlet")
            check(len(answer["flow_path"]) >= 2 and answer["outline"]["type"] == "MultiPolygon", "drawing")
            to_lonlat = osr.CoordinateTransformation(utm(), wgs84())
            for name, (px, py) in (("point_lonlat", (float(x), float(y))), ("outlet_lonlat", answer["outlet"])):
                lon, lat, _ = to_lonlat.TransformPoint(px, py)
                check(abs(answer[name][0] - lon) < 1e-9 and abs(answer[name][1] - lat) < 1e-9, (name, answer[name]))
        # The mouth: every cell, 60000 of 900 m^2, across regions 1 (a third) and 3.
        mouth = json.loads(server.request("GET", "/api/v1/map/basin?x=504515&y=4094015")[2])["row"]
        check(mouth["cells"] == "60000" and mouth["region"] == "", mouth)
        check(np.float32(mouth["pct_region1"]) == np.float32(100 / 3), mouth)
        check(mouth["status"] == "ok" and mouth["q710"] is not None, mouth)
        # Longitude and latitude, as --at-lonlat.
        status, _, body = server.request("GET", "/api/v1/map/basin?lon=-74.95&lat=37.0")
        command = basin_command(binary, "--at-lonlat", "-74.95,37.0")
        check(status == 200 and json.loads(body)["csv"] == command.stdout, (status, body, command.stdout))


def test_refusals(binary, source):
    with map_server(binary) as server:
        outside = basin_command(binary, "--at", "1,2")
        check(outside.returncode == 1, outside)
        cases = [
            ("/api/v1/map/basin?x=1&y=2", 404, outside.stderr[len("q7est: "):-1]),
            ("/api/v1/map/basin?x=509000&y=4095000", 404, None),
            ("/api/v1/map/basin?lon=10&lat=50", 404, None),
            ("/api/v1/map/basin?x=504515", 400, "the point is x=X&y=Y in the raster's coordinates, or lon=LON&lat=LAT"),
            ("/api/v1/map/basin?x=504515&y=4094015&dem=/etc/passwd", 400,
             "dem: no such parameter (the parameters are x and y, or lon and lat, and region)"),
            ("/api/v1/map/basin?x=a&y=1", 400, "x: \"a\" is not a number"),
            ("/api/v1/map/basin?x=504515&y=4094015&region=1", 400,
             "region: the service's --regions or --region decides the region"),
            ("/api/v1/map/tiles/1/2/0.png", 404, "no such tile: 1/2/0.png is off the raster (zoom 0 to 1)"),
            ("/api/v1/map/tiles/0/0/1.png", 404, "no such tile: 0/0/1.png is off the raster (zoom 0 to 1)"),
            ("/api/v1/map/tiles/2/0/0.png", 404, "no such tile: 2/0/0.png is off the raster (zoom 0 to 1)"),
            ("/api/v1/map/tiles/../../etc/passwd", 404, "no such tile: ../../etc/passwd (tiles are Z/X/Y.png)"),
            ("/api/v1/map/tiles/0/0/%2e%2e.png", 404, "no such tile: 0/0/%2e%2e.png (tiles are Z/X/Y.png)"),
            ("/api/v1/map/tiles/0/0/0.png?file=/etc/passwd", 400, "the map's tiles/0/0/0.png takes no parameters"),
            ("/api/v1/map/file?path=/etc/passwd", 404, "no such resource: /api/v1/map/file"),
        ]
        for target, want_status, want_error in cases:
            status, headers, body = server.request("GET", target)
            check(status == want_status, (target, status, body))
            error = json.loads(body)["error"]
            if want_error is not None:
                check(error == want_error, (target, error, want_error))
        status, headers, _ = server.request("POST", "/api/v1/map/basin?x=504515&y=4094015", body=b"")
        check(status == 405 and headers["allow"] == "GET, HEAD", (status, headers))
        # The Host check and the headers of every answer.
        status, _, _ = server.request("GET", "/api/v1/map/basin?x=504515&y=4094015", headers={"Host": "evil.example"})
        check(status == 421, status)
        status, headers, _ = server.request("GET", "/api/v1/map/tiles/0/0/0.png")
        check(headers["x-content-type-options"] == "nosniff" and "content-security-policy" in headers, headers)


def crc32_of(path):
    with open(path, "rb") as data:
        return "%08x" % zlib.crc32(data.read())


def test_points_are_the_rows_of_the_basin_command(binary, source):
    """POST /api/v1/map/points answers a points file with the bytes of
    `q7est basin --points` and of its --basin out.geojson; a file it cannot
    read is refused as the command words it, and no request names a file."""
    points = ('site_id,x,y,river\n"Mill Creek, ""upper""",504515,4094015,Avon\nB,504470,4096010,\n'
              "off,1,2,Usk\nbad,east,4094015,Wye\n")
    path = os.path.join(WORK, "list-points.csv")
    with open(path, "w") as out:
        out.write(points)
    basins = os.path.join(WORK, "list-basins.geojson")
    command = subprocess.run([binary, "basin", *LAYERS, "--points", path, "--basin", basins], capture_output=True)
    check(command.returncode == 0 and command.stderr == b"", command)
    with map_server(binary) as server:
        meta = json.loads(server.request("GET", "/api/v1/map")[2])
        check(meta["files"] == [{"role": role, "name": name, "crc32": crc32_of(name)}
                                for role, name in (("dem", DEM), ("precip", PRECIP), ("regions", REGIONS))], meta)
        for query, kind in (("", "text/csv; charset=utf-8"), ("?format=csv", "text/csv; charset=utf-8"),
                            ("?format=geojson", "application/geo+json")):
            status, headers, body = server.request("POST", "/api/v1/map/points" + query, body=points.encode(),
                                                   headers={"Content-Type": "text/csv"})
            check(status == 200 and headers["content-type"] == kind, (query, status, headers, body[:200]))
            if kind == "application/geo+json":
                with open(basins, "rb") as data:
                    check(body == data.read(), (query, body[:300]))
            else:
                check(body == command.stdout, (query, body, command.stdout))
        unread = subprocess.run([binary, "basin", *LAYERS, "--points", "-"], input=b"x,y\n1,2\n", capture_output=True)
        cases = [
            ("?format=xml", b"site_id,x,y\n", 400, "the map's points take format=csv or format=geojson"),
            ("?file=/etc/passwd", b"site_id,x,y\n", 400, "the map's points take format=csv or format=geojson"),
            ("", b"x,y\n1,2\n", 400, "points:" + unread.stderr.decode().split(":", 2)[2].strip()),
            ("", b'site_id,x,y\n"A,1,2\n', 400, None),
        ]
        for query, body, want_status, want_error in cases:
            status, _, answer = server.request("POST", "/api/v1/map/points" + query, body=body,
                                               headers={"Content-Type": "text/csv"})
            check(status == want_status, (query, body, status, answer))
            error = json.loads(answer)["error"]
            check(error == want_error if want_error else error.startswith("points:2: unterminated quote"),
                  (query, error, want_error))
        status, headers, _ = server.request("GET", "/api/v1/map/points")
        check(status == 405 and headers["allow"] == "POST", (status, headers))
        described = json.loads(server.request("GET", "/api/v1/openapi.json")[2])
        check("post" in described["paths"]["/api/v1/map/points"] and
              "files" in described["components"]["schemas"]["Map"]["properties"] and
              "report" in described["components"]["schemas"]["Basin"]["properties"], described["paths"].keys())
        status, _, _ = server.request("POST", "/api/v1/map/points", body=points.encode(),
                                      headers={"Host": "evil.example", "Content-Type": "text/csv"})
        check(status == 421, status)


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def sanitized(pid):
    """Whether the process runs under the address sanitizer, whose
    quarantine of freed memory grows its resident set by itself."""
    with open("/proc/%d/maps" % pid) as maps:
        return any("libasan" in line for line in maps)


def test_click_storm(binary, source):
    # Basins of 1200 x 1200 cells, each some tenths of a second: a hundred
    # in line would hold every thread of the server for many seconds.
    inputs = write_inputs(1200, 1200, "large-")
    with map_server(binary, "--threads", "4", inputs=inputs) as server:
        target = "/api/v1/map/basin?x=518015&y=4064015"
        want = json.loads(server.request("GET", target)[2])["csv"]
        before = resident_kib(server.process.pid)
        page_answers = []

        def click(_):
            status, headers, body = server.request("GET", target, timeout=60)
            if status == 503:
                check(headers.get("retry-after") == "1", headers)
            else:
                check(status == 200 and json.loads(body)["csv"] == want, (status, body[:200]))
            return status

        with concurrent.futures.ThreadPoolExecutor(100) as pool:
            clicks = [pool.submit(click, i) for i in range(100)]
            # The page answers while the clicks wait.
            for _ in range(5):
                page_answers.append(server.request("GET", "/", timeout=10)[0])
            statuses = [c.result() for c in clicks]
        check(page_answers == [200] * 5, page_answers)
        check(set(statuses) == {200, 503}, statuses)
        # Memory beyond the grid's and a bounded queue's: the answers of
        # 100 basins of the whole raster held at once would be more.
        growth = resident_kib(server.process.pid) - before
        if not sanitized(server.process.pid):
            check(growth < 32 * 1024, "resident memory grew by %d KiB" % growth)
        check(json.loads(server.request("GET", target)[2])["csv"] == want, "after the storm")


def test_preview_while_conditioning(binary, source):
    # 4096 x 2100 cells: more than 2048 a side, so first read at one cell in
    # two (2048 x 1050 cells), its tiles down to zoom 3 of the raster's 4,
    # drawn without streams and never kept, until the raster is conditioned.
    dem, _, _ = write_inputs(2100, 4096, "wide-")
    server = Server(binary, "--dem", dem, "--region", "3")
    with server:
        preview = None
        for _ in range(20000):
            meta = json.loads(server.request("GET", "/api/v1/map")[2])
            if meta["state"] == "ready" or "preview_zoom" in meta:
                preview = meta
                break
        check(preview is not None and preview["state"] == "conditioning", preview)
        check((preview["width"], preview["height"], preview["top_zoom"], preview["preview_zoom"]) == (4096, 2100, 4, 3),
              preview)
        status, headers, body = server.request("GET", "/api/v1/map/tiles/3/0/0.png")
        check(status == 200 and headers["cache-control"] == "no-store", (status, headers))
        check(png_pixels(body)[2][100][3] == 255, "the preview's relief")
        # The valley's middle, column 2048, the first of tile 4: no stream yet.
        status, headers, body = server.request("GET", "/api/v1/map/tiles/3/4/0.png")
        _, _, rows = png_pixels(body)
        check(all(tuple(rows[r][0:3]) != (30, 90, 220) for r in range(256)), "a stream in the preview")
        status, headers, _ = server.request("GET", "/api/v1/map/tiles/4/0/0.png")
        check(status in (503, 200), status)
        check(status == 200 or headers["retry-after"] == "1", headers)
        for _ in range(6000):
            if json.loads(server.request("GET", "/api/v1/map")[2])["state"] == "ready":
                break
            time.sleep(0.01)
        # Conditioned: the stream down column 2048, the first of tile 4 of zoom 3.
        status, headers, body = server.request("GET", "/api/v1/map/tiles/3/4/0.png")
        _, _, rows = png_pixels(body)
        check(status == 200 and headers["cache-control"] == "no-cache", headers)
        check(tuple(rows[200][0:3]) == (30, 90, 220), rows[200][0:4])


def test_without_dem_and_failures(binary, source):
    with Server(binary) as server:
        status, _, body = server.request("GET", "/api/v1/map")
        check(status == 200 and json.loads(body) == {"state": "none"}, (status, body))
        for resource in ("tiles/0/0/0.png", "basin?x=1&y=2", "regions"):
            status, _, body = server.request("GET", "/api/v1/map/" + resource)
            check(status == 404, (resource, status))
        for page in ("/map.js", "/map.css", "/sites.js", "/report.js", "/leaflet.js", "/leaflet.css"):
            check(server.request("GET", page)[0] == 200, page)
    missing = os.path.join(WORK, "missing.tif")
    done = subprocess.run([binary, "serve", "--port", "0", "--dem", missing, "--region", "3"],
                          capture_output=True, text=True, timeout=60)
    check(done.returncode == 1, done)
    lines = done.stderr.splitlines()
    check(len(lines) == 2 and lines[1] == "q7est: %s: No such file or directory" % missing, done.stderr)
    usage = subprocess.run([binary, "serve", "--dem", DEM, "--regions", REGIONS], capture_output=True, text=True)
    check(usage.returncode == 2 and usage.stdout == "" and
          usage.stderr.splitlines()[0] == "q7est: serve: --regions: needs --region-field NAME", usage)
    bad = subprocess.run([binary, "serve", "--dem", DEM, "--z-units", "yd"], capture_output=True, text=True)
    check(bad.stderr.splitlines()[0] == "q7est: serve: --z-units: \"yd\" is not m or ft", bad.stderr)


if __name__ == "__main__":
    main([test_metadata_and_tiles, test_regions_outlines, test_basin_is_the_rows_of_the_basin_command, test_refusals,
          test_points_are_the_rows_of_the_basin_command,
          test_click_storm, test_preview_while_conditioning, test_without_dem_and_failures])
