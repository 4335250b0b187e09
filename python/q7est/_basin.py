"""Basin characteristics from an elevation model, and a picture of the basin.

`basin` runs the program (`q7est basin`, which reads the rasters through
GDAL), as `python3 -m q7est batch` does: the package's compiled module
stays free of GDAL, and the numbers are the program's own, byte for byte.
`plot_basin` reads the elevations around the basin with GDAL's Python
bindings (python3-gdal) for the shaded relief.
"""

import csv
import io
import json
import math
import os
import subprocess
import tempfile
from dataclasses import dataclass, field

from ._program import HOW_FOUND, find_program

_NUMBERS = ("x", "y", "outlet_x", "outlet_y", "snap_distance", "path_miles", "area", "slope", "precip",
            "pct_region1", "pct_region2", "pct_region3",
            "q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "p_zero")


@dataclass
class BasinEstimate:
    """One basin as `q7est basin` measured and estimated it.

    The characteristics (area in square miles, slope in feet per mile, the
    10-85 slope of the longest flow path, precip in inches, NaN when not
    measured), the region or the shares across regions, the estimates and
    their limits (NaN when not estimated), the batch's status and note, and
    the drawing: the outline (a list of polygons, each a list of rings of
    (x, y)), the longest flow path (x, y) from its source to the outlet, and
    the points at 10 and 85 percent of its length from the outlet;
    point_cells, the cells draining through the point's own cell (before
    the snap), and z_units, the elevations' unit as asked for.
    """

    dem: str
    x: float
    y: float
    outlet_x: float
    outlet_y: float
    snap_distance: float
    cells: int
    path_miles: float
    area: float
    slope: float
    precip: float
    region: object
    pct_region1: float
    pct_region2: float
    pct_region3: float
    q72: float
    q72_lo: float
    q72_hi: float
    q710: float
    q710_lo: float
    q710_hi: float
    status: str
    note: str
    p_zero: float
    outline: list = field(default_factory=list, repr=False)
    path: list = field(default_factory=list, repr=False)
    p10: tuple = None
    p85: tuple = None
    point_cells: int = None
    z_units: str = "m"


def _number(text):
    return float(text) if text != "" else math.nan


def _drawing(geojson_path):
    with open(geojson_path, encoding="utf-8") as file:
        features = json.load(file)["features"]
    drawing = {}
    for feature in features:
        kind = feature["properties"]["kind"]
        coordinates = feature["geometry"]["coordinates"]
        if kind == "basin":
            drawing["outline"] = [[[tuple(p) for p in ring] for ring in polygon] for polygon in coordinates]
        elif kind == "flow_path":
            drawing["path"] = [tuple(p) for p in coordinates]
        elif kind in ("p10", "p85"):
            drawing[kind] = tuple(coordinates)
    return drawing


def basin(dem, x, y, *, region=None, regions=None, region_field=None, precip=None, z_units=None, snap=None,
          lonlat=False, extrapolate=False):
    """Measures the basin above (x, y) on the elevation raster `dem` and estimates it.

    (x, y) is in the raster's coordinates, or longitude and latitude with
    lonlat=True. The region is `region` (1, 2 or 3), or comes from the
    polygon layer `regions` with the region in its field `region_field`.
    `precip` is a raster of the precipitation index in inches; `z_units` the
    elevations' unit ("m" or "ft") where the raster's band declares none
    (default metres); `snap` the distance within which the
    point moves to the cell of largest flow accumulation (default two
    cells). Raises ValueError with the program's message when a file or the
    point cannot be used.

        b = q7est.basin("dem.tif", 503500, 4090500, region=3)
        b.area, b.slope, b.q710, b.status
    """
    program = find_program()
    if program is None:
        raise FileNotFoundError("q7est.basin needs the q7est program. " + HOW_FOUND)
    with tempfile.TemporaryDirectory(prefix="q7est-basin-") as work:
        drawing_path = os.path.join(work, "basin.geojson")
        words = [program, "basin", "--dem", os.fspath(dem),
                 "--at-lonlat" if lonlat else "--at", f"{float(x)!r},{float(y)!r}",
                 "--basin", drawing_path, "--keep-crs"]
        if z_units is not None:
            words += ["--z-units", str(z_units)]
        if region is not None:
            words += ["--region", str(region)]
        if regions is not None:
            words += ["--regions", os.fspath(regions), "--region-field", str(region_field)]
        if precip is not None:
            words += ["--precip", os.fspath(precip)]
        if snap is not None:
            words += ["--snap", repr(float(snap))]
        if extrapolate:
            words.append("--extrapolate")
        run = subprocess.run(words, capture_output=True, text=True, check=False)
        if run.returncode != 0:
            message = run.stderr.splitlines()[0] if run.stderr else f"q7est basin ended with {run.returncode}"
            raise ValueError(message.removeprefix("q7est: "))
        row = next(csv.DictReader(io.StringIO(run.stdout)))
        drawing = _drawing(drawing_path) if os.path.exists(drawing_path) else {}
    values = {name: _number(row[name]) for name in _NUMBERS}
    return BasinEstimate(dem=os.fspath(dem), cells=int(row["cells"]),
                         region=int(row["region"]) if row["region"] else None,
                         status=row["status"], note=row["note"], **values, **drawing,
                         point_cells=int(row["point_cells"]) if row.get("point_cells") else None, z_units=z_units)


def _hillshade(z, dx, dy, azimuth=315.0, altitude=45.0):
    import numpy as np

    rows, columns = np.gradient(z, dy, dx)
    slope = np.arctan(np.hypot(columns, rows))
    # Rows run south: the north-facing component is minus the row gradient.
    aspect = np.arctan2(-columns, rows)
    sun = math.radians(360.0 - azimuth + 90.0)
    height = math.radians(altitude)
    return np.clip(np.sin(height) * np.cos(slope) + np.cos(height) * np.sin(slope) * np.cos(sun - aspect), 0, 1)


def plot_basin(result, ax=None, margin=0.3, title=None, exaggeration=4.0):
    """Draws the basin of `result` (from q7est.basin) on a shaded relief of its neighbourhood.

    The relief covers the basin's extent and `margin` of it around; over it
    the basin's outline, the longest flow path with its points at 10 and 85
    percent of its length from the outlet, and the outlet. Returns the
    matplotlib Figure. The relief's shading exaggerates the elevations
    `exaggeration` times, so that gentle terrain shows.
    """
    import matplotlib
    import matplotlib.pyplot as plt
    import numpy as np
    from matplotlib.ticker import MaxNLocator
    try:
        from osgeo import gdal
    except ImportError as error:
        raise ImportError("plot_basin reads the elevations with GDAL's Python bindings (python3-gdal)") from error

    points = [p for polygon in result.outline for ring in polygon for p in ring] or [(result.outlet_x, result.outlet_y)]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    pad = margin * max(max(xs) - min(xs), max(ys) - min(ys), 1.0)
    west, east, south, north = min(xs) - pad, max(xs) + pad, min(ys) - pad, max(ys) + pad

    raster = gdal.Open(result.dem)
    x0, dx, _, y0, _, dy_signed = raster.GetGeoTransform()
    dy = -dy_signed
    first_column = max(0, int((west - x0) / dx))
    last_column = min(raster.RasterXSize, int(math.ceil((east - x0) / dx)))
    first_row = max(0, int((y0 - north) / dy))
    last_row = min(raster.RasterYSize, int(math.ceil((y0 - south) / dy)))
    band = raster.GetRasterBand(1)
    z = band.ReadAsArray(first_column, first_row, last_column - first_column, last_row - first_row).astype(float)
    nodata = band.GetNoDataValue()
    if nodata is not None:
        z[z == nodata] = np.nan
    extent = (x0 + first_column * dx, x0 + last_column * dx, y0 - last_row * dy, y0 - first_row * dy)

    if ax is None:
        figure, ax = plt.subplots(figsize=(7, 6.5), layout="constrained")
    else:
        figure = ax.figure
    filled = np.where(np.isnan(z), np.nanmean(z), z)
    ax.imshow(_hillshade(filled * exaggeration, dx, dy), cmap="gray", extent=extent, origin="upper", vmin=0, vmax=1)
    relief = ax.imshow(np.ma.masked_invalid(z), cmap="terrain", alpha=0.35, extent=extent, origin="upper")
    figure.colorbar(relief, ax=ax, shrink=0.7, label=f"elevation ({_elevation_unit(band, result)})")
    for polygon in result.outline:
        for ring in polygon:
            ax.plot([p[0] for p in ring], [p[1] for p in ring], color="crimson", linewidth=1.6)
    ax.plot([], [], color="crimson", linewidth=1.6, label=f"basin, {result.area:.3g} sq mi")
    if result.path:
        ax.plot([p[0] for p in result.path], [p[1] for p in result.path], color="royalblue", linewidth=1.8,
                label=f"longest flow path, {result.path_miles:.3g} mi")
    for point, name, marker in ((result.p10, "10 percent", "v"), (result.p85, "85 percent", "^")):
        if point is not None:
            ax.plot(*point, marker=marker, color="gold", markeredgecolor="black", markersize=9, linestyle="none",
                    label=f"{name} of the path")
    ax.plot(result.outlet_x, result.outlet_y, marker="o", color="white", markeredgecolor="black", markersize=9,
            linestyle="none", label="outlet")
    ax.set_xlim(extent[0], extent[1])
    ax.set_ylim(extent[2], extent[3])
    ax.set_aspect("equal")
    x_label, y_label = _axis_labels(raster)
    ax.set_xlabel(x_label)
    ax.set_ylabel(y_label)
    ax.ticklabel_format(style="plain", useOffset=False)
    # Below the axes, where it covers nothing drawn; the layout makes room.
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.1), ncol=2, fontsize="small", frameon=False)
    if title is None:
        title = f"10-85 slope {result.slope:.3g} ft/mi"
        if result.status in ("ok", "extrapolated"):
            title += f"; Q(7,10) {result.q710:.3g} cfs"
        else:
            title += f"; {result.status}"
    ax.xaxis.set_major_locator(MaxNLocator(5))
    ax.set_title(_wrapped(figure, title))
    return figure


def _wrapped(figure, title, fontsize=None):
    """The title broken into lines that each fit in 0.8 of the figure's width,
    so that a long one (a refused row's status) is kept whole, not clipped."""
    import matplotlib
    from matplotlib.text import Text

    renderer = figure.canvas.get_renderer()
    room = 0.8 * figure.bbox.width
    size = fontsize or matplotlib.rcParams["axes.titlesize"]
    lines = []
    for words in (paragraph.split() for paragraph in title.split("\n")):
        line = ""
        for word in words:
            trial = f"{line} {word}" if line else word
            width = Text(text=trial, fontsize=size, figure=figure).get_window_extent(renderer).width
            if line and width > room:
                lines.append(line)
                line = word
            else:
                line = trial
        lines.append(line)
    return "\n".join(lines)


_UNIT_WORDS = {"m": "metres", "metre": "metres", "meter": "metres", "metres": "metres", "meters": "metres",
               "ft": "feet", "foot": "feet", "feet": "feet"}


def _elevation_unit(band, result):
    """The band's declared unit, else the unit the basin was measured with."""
    declared = (band.GetUnitType() or "").strip()
    unit = declared or getattr(result, "z_units", None) or "m"
    return _UNIT_WORDS.get(unit.lower(), unit)


def _axis_labels(raster):
    """The x and y axes' labels: each axis's name and unit, and the system's name.

        UTM zone 18N -> ("Easting (metre), WGS 84 / UTM zone 18N", "Northing (metre), WGS 84 / UTM zone 18N")
    """
    from osgeo import osr

    system = raster.GetSpatialRef()
    if system is None:
        return "x", "y"
    name = system.GetName()
    if system.IsGeographic():
        unit = system.GetAngularUnitsName()
        return f"Longitude ({unit}), {name}", f"Latitude ({unit}), {name}"
    unit = system.GetLinearUnitsName()
    names = {system.GetAxisOrientation(None, i): system.GetAxisName(None, i) for i in range(system.GetAxesCount())}
    x_name = names.get(osr.OAO_East, "x")
    y_name = names.get(osr.OAO_North, "y")
    return f"{x_name} ({unit}), {name}", f"{y_name} ({unit}), {name}"
