"""Low flows at every reach of an elevation model's stream network, and their map.

`network` runs the program (`q7est network`), as `basin` does: it asks for
the reaches as GeoJSON in the raster's own system (`--keep-crs`), whose
numbers are the program's shortest texts (17 digits where a double needs
them), so that every value read back is the one `q7est network -o OUT.csv`
writes. `plot_network` draws them with matplotlib on the relief that
`plot_basin` draws (python3-gdal).
"""

import json
import math
import os
import subprocess
import tempfile

from ._program import HOW_FOUND, find_program

# The columns of `q7est network -o OUT.csv`, in its order, by kind.
COLUMNS = ("reach_id", "x", "y", "outlet_x", "outlet_y", "snap_distance", "point_cells", "cells", "path_miles",
           "area", "slope", "precip", "region", "pct_region1", "pct_region2", "pct_region3", "downstream_id",
           "q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "status", "note", "p_zero")
_WHOLE = ("reach_id", "point_cells", "cells")
_WHOLE_OR_NONE = ("region", "downstream_id")
_TEXTS = ("status", "note")

_UNITS = {"q72": "cfs", "q72_lo": "cfs", "q72_hi": "cfs", "q710": "cfs", "q710_lo": "cfs", "q710_hi": "cfs",
          "area": "sq mi", "slope": "ft/mi", "path_miles": "mi", "precip": "in", "p_zero": "probability",
          "pct_region1": "percent", "pct_region2": "percent", "pct_region3": "percent"}
_NAMES = {"q72": "Q(7,2)", "q710": "Q(7,10)", "q72_lo": "Q(7,2), lower limit", "q72_hi": "Q(7,2), upper limit",
          "q710_lo": "Q(7,10), lower limit", "q710_hi": "Q(7,10), upper limit", "area": "drainage area",
          "slope": "10-85 slope", "path_miles": "longest flow path", "precip": "precipitation index",
          "p_zero": "zero-flow probability"}


def _wkt(geometry):
    """A GeoJSON LineString as WKT, each coordinate in Python's shortest
    digits (the same double back); None where the reach has no line."""
    if geometry is None:
        return None
    points = ", ".join(f"{x!r} {y!r}" for x, y in geometry["coordinates"])
    return f"LINESTRING ({points})"


def _frame(features):
    import pandas as pd

    columns = {name: [] for name in COLUMNS}
    geometry = []
    for feature in features:
        properties = feature["properties"]
        for name in COLUMNS:
            columns[name].append(properties.get(name))
        geometry.append(_wkt(feature["geometry"]))
    data = {}
    for name in COLUMNS:
        values = columns[name]
        if name in _WHOLE:
            data[name] = pd.array(values, dtype="int64")
        elif name in _WHOLE_OR_NONE:
            data[name] = pd.array(values, dtype="Int64")
        elif name in _TEXTS:
            data[name] = pd.array(["" if value is None else value for value in values], dtype=object)
        else:
            data[name] = pd.array([math.nan if value is None else float(value) for value in values],
                                  dtype="float64")
    data["geometry"] = pd.array(geometry, dtype=object)
    return pd.DataFrame(data)


def _geodataframe(frame, crs):
    """The frame as a GeoDataFrame when geopandas is installed, else as it is."""
    try:
        import geopandas
    except ImportError:
        return frame
    return geopandas.GeoDataFrame(frame, geometry=geopandas.GeoSeries.from_wkt(frame["geometry"]), crs=crs)


def _command(program, dem, out, region, regions, region_field, precip, z_units, stream_area, extrapolate):
    words = [program, "network", "--dem", os.fspath(dem), "--keep-crs", "-o", out]
    if z_units is not None:
        words += ["--z-units", str(z_units)]
    if region is not None:
        words += ["--region", str(region)]
    if regions is not None:
        words += ["--regions", os.fspath(regions)]
    if region_field is not None:
        words += ["--region-field", str(region_field)]
    if precip is not None:
        words += ["--precip", os.fspath(precip)]
    if stream_area is not None:
        words += ["--stream-area", repr(float(stream_area))]
    if extrapolate:
        words.append("--extrapolate")
    return words


def network(dem, *, region=None, regions=None, region_field=None, precip=None, z_units=None, stream_area=None,
            extrapolate=False):
    """Every reach of the stream network of the elevation raster `dem`, estimated.

    The options are those of `basin`: the region `region` (1, 2 or 3), or
    the polygon layer `regions` with the region in its field
    `region_field`; `precip`, a raster of the precipitation index in
    inches; `z_units`, the elevations' unit ("m" or "ft") where the band
    declares none; and `stream_area`, the square miles a cell drains at
    least to be a stream (default 1).

    Returns a pandas DataFrame with a row a reach, the columns of `q7est
    network -o OUT.csv` in its order (reach_id, x, y ... p_zero; numbers as
    float64, NaN where empty, the counts as int64, region and downstream_id
    as nullable Int64, empty where a reach spans regions or leaves the
    raster) and `geometry`, the reach's LineString in WKT, in the raster's
    system, through its cells' centres on to the first cell of the reach
    below (None for a reach of one cell that leaves the raster). Where
    geopandas is installed, the frame is a GeoDataFrame of those lines.
    attrs["dem"] is the raster and attrs["crs"] its system as the file
    names it (an EPSG URN, or None). Raises ValueError with the program's
    message when a file cannot be used.

        reaches = q7est.network("dem.tif", region=3)
        reaches[reaches.status == "ok"][["reach_id", "area", "q710"]]
    """
    program = find_program()
    if program is None:
        raise FileNotFoundError("q7est.network needs the q7est program. " + HOW_FOUND)
    with tempfile.TemporaryDirectory(prefix="q7est-network-") as work:
        out = os.path.join(work, "reaches.geojson")
        words = _command(program, dem, out, region, regions, region_field, precip, z_units, stream_area,
                         extrapolate)
        run = subprocess.run(words, capture_output=True, text=True, check=False)
        if run.returncode != 0:
            message = run.stderr.splitlines()[0] if run.stderr else f"q7est network ended with {run.returncode}"
            raise ValueError(message.removeprefix("q7est: "))
        with open(out, encoding="utf-8") as file:
            collection = json.load(file)
    frame = _frame(collection["features"])
    crs = (collection.get("crs") or {}).get("properties", {}).get("name")
    frame = _geodataframe(frame, crs)
    frame.attrs["dem"] = os.fspath(dem)
    frame.attrs["crs"] = crs
    frame.attrs["z_units"] = z_units
    return frame


def _lines(result):
    """Each reach's points as two lists (x, y), from its WKT."""
    lines = []
    for text in result["geometry"]:
        text = getattr(text, "wkt", text)
        if not text or text.endswith("EMPTY"):
            lines.append(None)
            continue
        pairs = text[text.index("(") + 1:text.rindex(")")].split(",")
        points = [tuple(float(v) for v in pair.split()) for pair in pairs]
        lines.append(([p[0] for p in points], [p[1] for p in points]))
    return lines


def _relief(ax, dem):
    """The shaded relief of the whole raster under the network; its axis labels."""
    import numpy as np
    try:
        from osgeo import gdal
    except ImportError as error:
        raise ImportError("plot_network draws the relief with GDAL's Python bindings (python3-gdal)") from error
    from ._basin import _axis_labels, _hillshade

    raster = gdal.Open(os.fspath(dem))
    x0, dx, _, y0, _, dy_signed = raster.GetGeoTransform()
    dy = -dy_signed
    band = raster.GetRasterBand(1)
    z = band.ReadAsArray().astype(float)
    nodata = band.GetNoDataValue()
    if nodata is not None:
        z[z == nodata] = np.nan
    extent = (x0, x0 + raster.RasterXSize * dx, y0 - raster.RasterYSize * dy, y0)
    filled = np.where(np.isnan(z), np.nanmean(z), z)
    ax.imshow(_hillshade(filled * 4.0, dx, dy), cmap="gray", extent=extent, origin="upper", vmin=0, vmax=1)
    ax.imshow(np.ma.masked_invalid(z), cmap="terrain", alpha=0.3, extent=extent, origin="upper")
    ax.set_xlim(extent[0], extent[1])
    ax.set_ylim(extent[2], extent[3])
    return _axis_labels(raster)


def _estimated(status):
    return status in ("ok", "extrapolated")


def plot_network(result, column="q710", dem=None, ax=None, title=None):
    """Draws the reaches of `result` (from q7est.network) coloured by `column`.

    On the shaded relief of `dem` (default the raster the result was
    measured on, when it is known), each estimated reach is drawn in the
    colour of its value of `column` on a logarithmic scale (a linear one
    where a value is zero or below), with a colour bar in the column's
    unit; a refused reach, or one without a value, is grey, and the legend
    says how many of each there are. The line is wider the larger the
    reach's area. Returns the matplotlib Figure.
    """
    import matplotlib.pyplot as plt
    import numpy as np
    from matplotlib import colors
    from matplotlib.collections import LineCollection
    from matplotlib.lines import Line2D
    from matplotlib.ticker import MaxNLocator

    if column not in result.columns:
        raise ValueError(f"plot_network: the result has no column {column!r}")
    dem = dem if dem is not None else result.attrs.get("dem")
    if ax is None:
        figure, ax = plt.subplots(figsize=(7.5, 7), layout="constrained")
    else:
        figure = ax.figure
    labels = ("x", "y")
    if dem is not None:
        labels = _relief(ax, dem)
    lines = _lines(result)
    values = result[column].to_numpy(dtype=float)
    shown = np.array([_estimated(s) for s in result["status"]], dtype=bool) & np.isfinite(values)
    area = result["area"].to_numpy(dtype=float)
    smallest = np.nanmin(area) if np.isfinite(area).any() else 1.0
    widths = 0.8 + 1.6 * np.log10(np.clip(area / max(smallest, 1e-9), 1, None) + 1)
    grey = [lines[i] for i in range(len(lines)) if lines[i] is not None and not shown[i]]
    if grey:
        ax.add_collection(LineCollection([np.column_stack(line) for line in grey], colors="0.55",
                                         linewidths=[widths[i] for i in range(len(lines))
                                                     if lines[i] is not None and not shown[i]], zorder=2))
    picked = [i for i in range(len(lines)) if lines[i] is not None and shown[i]]
    unit = _UNITS.get(column, "")
    name = _NAMES.get(column, column)
    if picked:
        data = values[picked]
        scale = colors.LogNorm(vmin=data.min(), vmax=data.max()) if data.min() > 0 else \
            colors.Normalize(vmin=data.min(), vmax=data.max())
        if scale.vmin == scale.vmax:
            scale = colors.Normalize(vmin=scale.vmin * 0.9 - 1e-9, vmax=scale.vmax * 1.1 + 1e-9)
        coloured = LineCollection([np.column_stack(lines[i]) for i in picked], cmap="viridis", norm=scale,
                                  linewidths=[widths[i] for i in picked], zorder=3)
        coloured.set_array(data)
        ax.add_collection(coloured)
        figure.colorbar(coloured, ax=ax, shrink=0.7, label=f"{name} ({unit})" if unit else name)
    if dem is None:
        ax.autoscale_view()
    ax.set_aspect("equal")
    ax.set_xlabel(labels[0])
    ax.set_ylabel(labels[1])
    ax.ticklabel_format(style="plain", useOffset=False)
    ax.xaxis.set_major_locator(MaxNLocator(5))
    count = len(result)
    handles = [Line2D([], [], color=plt.get_cmap("viridis")(0.6), linewidth=2.4,
                      label=f"estimated, {len(picked)} of {count} reaches"),
               Line2D([], [], color="0.55", linewidth=2.4,
                      label=f"refused or not estimated, {count - len(picked)}")]
    ax.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, -0.1), ncol=2, fontsize="small",
              frameon=False)
    ax.set_title(title if title is not None else f"{name} along the streams")
    return figure
