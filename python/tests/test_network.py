"""q7est.network and q7est.plot_network on a valley written here through
GDAL whose stream network is worked out by hand, against `q7est network
-o OUT.csv` on the same raster for the numbers."""

import csv
import io
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import q7est
from q7est._network import COLUMNS

gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")

X0, Y0, CELL = 500000.0, 4100000.0, 100.0


def valley(r, c):
    """21 x 20 cells: north of row 10 the ground falls 5 m a row to it and
    1 m a column towards column 10; row 10 falls 1 m a column to column 10,
    (10, 9) and (10, 11) stepping down diagonally onto the stem at (11, 10);
    south of row 10 it falls 5 m a column to the stem, which falls 1 m a row
    to the south edge."""
    across = abs(c - 10)
    if r < 10:
        return 10 + across + 5.0 * (10 - r)
    if r == 10:
        return 9 if c == 10 else 10 + across
    return (19 - r) + 5.0 * across


def write_dem(path, z, x0=X0, y0=Y0):
    rows, columns = z.shape
    raster = gdal.GetDriverByName("GTiff").Create(str(path), columns, rows, 1, gdal.GDT_Float32)
    raster.SetGeoTransform((x0, CELL, 0, y0, 0, -CELL))
    system = osr.SpatialReference()
    system.ImportFromEPSG(32618)
    raster.SetProjection(system.ExportToWkt())
    raster.GetRasterBand(1).WriteArray(z.astype(np.float32))
    raster = None
    return str(path)


def valley_grid():
    return np.array([[valley(r, c) for c in range(21)] for r in range(20)], dtype=np.float32)


def centre(row, column, x0=X0):
    return (x0 + (column + 0.5) * CELL, Y0 - (row + 0.5) * CELL)


# The reaches in the order of their heads' cells, each as its cells (row,
# column) on to the head of the reach below, and the reach its water flows
# into: the west arm along row 10, column 10's one cell on row 10, the east
# arm from column 20 to 11, and the stem down column 10 to the south edge.
# With streams of 11 cells (0.042 square miles over a hectare, rounded up)
# the north slope's columns (10 cells at most) are no streams.
WEST = [(10, c) for c in range(10)] + [(11, 10)]
MIDDLE = [(10, 10), (11, 10)]
EAST = [(10, c) for c in range(20, 10, -1)] + [(11, 10)]
STEM = [(r, 10) for r in range(11, 20)]
REACHES = [(WEST, 4), (MIDDLE, 4), (EAST, 4), (STEM, None)]
# The stem gathers the whole grid; each arm its ten columns' rows 0 to 10
# and row 11 below them but beside the stem.
CELLS = [119, 11, 119, 420]


def command_rows(program, dem, *options):
    out = dem.replace(".tif", ".csv")
    subprocess.run([program, "network", "--dem", dem, *options, "-o", out], check=True)
    with open(out, newline="") as file:
        text = file.read()
    header = text.splitlines()[0].split(",")
    return header, list(csv.DictReader(io.StringIO(text)))


def same(value, text):
    """A frame's value against the CSV's text: the same string, the same
    double, or missing (NaN, NA, "") where the text is empty."""
    if text == "":
        return isinstance(value, str) and value == "" or not isinstance(value, str) and pd.isna(value)
    if isinstance(value, str):
        return value == text
    return float(value) == float(text)


def wkt_of(cells, x0=X0):
    return "LINESTRING (" + ", ".join("%r %r" % centre(r, c, x0) for r, c in cells) + ")"


def test_reaches_are_the_valleys_and_the_commands_rows(tmp_path, program):
    dem = write_dem(tmp_path / "valley.tif", valley_grid())
    reaches = q7est.network(dem, region=3, stream_area=0.042)
    header, rows = command_rows(program, dem, "--region", "3", "--stream-area", "0.042")
    assert tuple(header) == COLUMNS
    assert list(reaches.columns) == [*COLUMNS, "geometry"]
    assert len(reaches) == len(REACHES) == len(rows)
    for i, (cells, downstream) in enumerate(REACHES):
        reach = reaches.iloc[i]
        assert reach["reach_id"] == i + 1
        assert reach["downstream_id"] == downstream if downstream else pd.isna(reach["downstream_id"])
        assert reach["cells"] == CELLS[i]
        assert (reach["outlet_x"], reach["outlet_y"]) == centre(*cells[-2 if downstream else -1])
        assert reach["geometry"] == wkt_of(cells)
        for name in COLUMNS:
            assert same(reach[name], rows[i][name]), (i, name, reach[name], rows[i][name])
    # No cell in two reaches (the head of the reach below closes each line).
    owned = [cell for cells, downstream in REACHES for cell in (cells[:-1] if downstream else cells)]
    assert len(owned) == len(set(owned))
    # 420 hectares lie below region 3's 3.7 square miles: refused, kept.
    assert reaches["status"][3].startswith("area 1.6216") and math.isnan(reaches["q710"][3])
    assert reaches["q710"].dtype == np.float64 and reaches["downstream_id"].dtype == "Int64"
    assert reaches.attrs["crs"] == "urn:ogc:def:crs:EPSG::32618" and reaches.attrs["dem"] == dem


def test_a_file_that_cannot_be_used_raises_with_the_programs_message(tmp_path):
    with pytest.raises(ValueError, match=r"^none\.tif: No such file or directory$"):
        q7est.network(str(tmp_path / "none.tif").replace(str(tmp_path) + "/", ""), region=3)
    dem = write_dem(tmp_path / "valley.tif", valley_grid())
    with pytest.raises(ValueError, match=r"^network: --region: \"4\" is not a region: 1, 2 or 3$"):
        q7est.network(dem, region=4)


# Refused reaches grey and extrapolated ones coloured, with the unit of
# the column drawn.
@pytest.mark.parametrize("extrapolate, column, shown, bar", [
    (False, "q710", 0, None),
    (True, "q710", 4, "Q(7,10) (cfs)"),
    (True, "area", 4, "drainage area (sq mi)"),
])
def test_plot_network_colours_the_estimated_reaches(tmp_path, extrapolate, column, shown, bar):
    dem = write_dem(tmp_path / "valley.tif", valley_grid())
    reaches = q7est.network(dem, region=3, stream_area=0.042, extrapolate=extrapolate)
    figure = q7est.plot_network(reaches, column=column)
    ax = figure.axes[0]
    labels = [text.get_text() for text in ax.get_legend().get_texts()]
    assert labels == [f"estimated, {shown} of 4 reaches", f"refused or not estimated, {4 - shown}"]
    assert [axis.get_ylabel() for axis in figure.axes[1:]] == ([bar] if bar else [])
    assert ax.get_xlabel() == "Easting (metre), WGS 84 / UTM zone 18N"
    collections = [c for c in ax.collections if len(c.get_segments())]
    assert sorted(len(c.get_segments()) for c in collections) == sorted(n for n in (shown, 4 - shown) if n)
    # The relief spans the raster.
    assert ax.get_xlim() == (X0, X0 + 21 * CELL) and ax.get_ylim() == (Y0 - 20 * CELL, Y0)
    figure.savefig(tmp_path / "network.png")
    with pytest.raises(ValueError, match="plot_network: the result has no column 'q99'"):
        q7est.plot_network(reaches, column="q99")


def test_a_network_without_streams_is_an_empty_frame_and_an_empty_map(tmp_path):
    dem = write_dem(tmp_path / "valley.tif", valley_grid())
    # The whole grid, 4.2 square kilometres, is 1.62 square miles.
    reaches = q7est.network(dem, region=3, stream_area=2)
    assert len(reaches) == 0 and list(reaches.columns) == [*COLUMNS, "geometry"]
    figure = q7est.plot_network(reaches)
    assert [text.get_text() for text in figure.axes[0].get_legend().get_texts()] == \
        ["estimated, 0 of 0 reaches", "refused or not estimated, 0"]
    assert len(figure.axes) == 1
