"""q7est.basin and q7est.plot_basin on rasters written here through GDAL,
against the batch for the same values."""

import csv
import io
import math
import subprocess

import numpy as np
import pytest

import q7est

gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")


def write_plane(path, rows=10, columns=7, cell=1000.0, fall=10.0):
    """A plane falling `fall` metres a row towards the south edge, in UTM 18N."""
    raster = gdal.GetDriverByName("GTiff").Create(str(path), columns, rows, 1, gdal.GDT_Float32)
    raster.SetGeoTransform((500000.0, cell, 0, 4100000.0, 0, -cell))
    system = osr.SpatialReference()
    system.ImportFromEPSG(32618)
    raster.SetProjection(system.ExportToWkt())
    z = np.repeat(fall * (rows - 1 - np.arange(rows, dtype=np.float32))[:, None], columns, axis=1)
    raster.GetRasterBand(1).WriteArray(z)
    raster = None
    return path


def test_basin_of_a_plane_is_its_column_and_the_batch_estimate(tmp_path, program):
    dem = write_plane(tmp_path / "plane.tif", rows=12, cell=2000.0, fall=4.0)
    result = q7est.basin(dem, 503000, 4077000, region=3)
    # Column 1, the north edge's cell too: 12 cells of 2 km, a path of 11.
    assert result.cells == 12
    assert result.outlet_x == 503000 and result.outlet_y == 4077000
    assert np.float32(result.area) == np.float32(12 * 4e6 / 1609.344**2)
    assert np.float32(result.slope) == np.float32(4 / 0.3048 / (2000 / 1609.344))
    assert math.isclose(result.path_miles, 11 * 2000 / 1609.344)
    assert result.region == 3 and result.status == "ok"
    batch = subprocess.run([program, "batch"], input=f"site_id,region,area,slope,precip\nS,3,{result.area!r},"
                           f"{np.float32(result.slope)},\n", capture_output=True, text=True, check=True)
    row = next(csv.DictReader(io.StringIO(batch.stdout)))
    for name in ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"):
        assert np.float32(getattr(result, name)) == np.float32(row[name]), name
    assert len(result.path) == 12
    assert result.p10 == (503000.0, 4077000.0 + 0.1 * 22000) and result.p85 == (503000.0, 4077000.0 + 0.85 * 22000)
    assert result.outline and result.outline[0][0][0] in result.outline[0][0][1:]


def test_a_point_outside_raises_with_the_programs_message(tmp_path):
    dem = write_plane(tmp_path / "plane.tif")
    with pytest.raises(ValueError, match=r"plane.tif: the point 1,2 is outside the raster, "
                       r"which spans x 500000 to 507000 and y 4090000 to 4100000$"):
        q7est.basin(dem, 1, 2, region=3)


def inside(box, outer):
    return outer.x0 <= box.x0 and box.x1 <= outer.x1 and outer.y0 <= box.y0 and box.y1 <= outer.y1


# An estimated basin (a short title) and a refused one (its status in the
# title, wider than the axes), in metres and in a band that declares feet:
# rows 0 to 8 of the plane's column 3 (9 km^2) and rows 0 to 2 (3 km^2).
@pytest.mark.parametrize("y, unit, title, legend, elevation", [
    (4091500, None, "10-85 slope 52.8 ft/mi; Q(7,10) 1.09 cfs",
     ["basin, 3.47 sq mi", "longest flow path, 4.97 mi"], "elevation (metres)"),
    # 10 ft a km: 16.09 ft/mi, within region 3's 3.8 to 21.9; 3 km^2 below its 3.7 square miles.
    (4097500, "ft", "10-85 slope 16.1 ft/mi; area 1.1583065 is out of range: region 3 takes 3.7 to 510",
     ["basin, 1.16 sq mi", "longest flow path, 1.24 mi"], "elevation (feet)"),
])
def test_plot_basin_keeps_its_title_and_legend_off_the_drawing(tmp_path, y, unit, title, legend, elevation):
    dem = write_plane(tmp_path / "plane.tif")
    if unit:
        raster = gdal.Open(str(dem), gdal.GA_Update)
        raster.GetRasterBand(1).SetUnitType(unit)
        raster = None
    result = q7est.basin(dem, 503500, y, region=3, extrapolate=y == 4091500, z_units=unit, snap=0)
    figure = q7est.plot_basin(result)
    ax, colour_bar = figure.axes
    labels = [text.get_text() for text in ax.get_legend().get_texts()]
    assert labels == legend + ["10 percent of the path", "85 percent of the path", "outlet"]
    assert ax.get_title().replace("\n", " ") == title
    assert ax.get_xlabel() == "Easting (metre), WGS 84 / UTM zone 18N"
    assert ax.get_ylabel() == "Northing (metre), WGS 84 / UTM zone 18N"
    assert colour_bar.get_ylabel() == elevation

    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    canvas = figure.bbox
    title_box = ax.title.get_window_extent(renderer)
    legend_box = ax.get_legend().get_window_extent(renderer)
    assert inside(title_box, canvas) and inside(legend_box, canvas)
    # The legend covers neither the map nor anything drawn on it; the title
    # none of the outline, the path and the points.
    assert not legend_box.overlaps(ax.get_window_extent(renderer))
    drawn = [line.get_window_extent(renderer) for line in ax.get_lines() if len(line.get_xdata())]
    assert len(drawn) == 5
    for box in drawn:
        assert not legend_box.overlaps(box) and not title_box.overlaps(box)
    figure.savefig(tmp_path / "basin.png")
