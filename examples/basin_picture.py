"""Draws examples/basin.png: a basin measured by q7est.basin on a synthetic
elevation model (hills cut by a winding valley and its side streams, on a
30 m grid in UTM zone 18N), with q7est.plot_basin.

    PYTHONPATH=build/python /usr/bin/python3 examples/basin_picture.py [PICTURE [DEM]]

PICTURE defaults to examples/basin.png; DEM, when given, keeps the
elevation model there (a GeoTIFF) for `q7est basin` to be run on.
"""

import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import numpy as np
from osgeo import gdal, osr

import q7est

gdal.UseExceptions()


def terrain(rows=260, columns=220, cell=30.0):
    """Elevations in metres: a surface falling south, a winding main valley,
    side valleys, ridges around and gentle hills, the same on every run."""
    r, c = np.mgrid[0:rows, 0:columns].astype(float)
    z = 200.0 - 0.08 * r
    centre = columns / 2 + 25 * np.sin(r / 45.0)
    z += 0.12 * np.abs(c - centre) ** 1.1
    for start, side in ((60, -1), (120, 1), (170, -1), (210, 1)):
        branch = np.abs((r - start) + side * 0.8 * (c - centre))
        z -= 4 * np.exp(-(branch / 10.0) ** 2) * (side * (c - centre) < 0)
    # Ridges that close the basin inside the raster, north, west and east.
    z += 12 * (np.exp(-((r - 45) / 7.0) ** 2) + np.exp(-((c - 25) / 7.0) ** 2) + np.exp(-((c - columns + 25) / 7.0) ** 2))
    z += 1.2 * np.sin(r / 17.0) * np.cos(c / 23.0) + 0.4 * np.sin((r + c) / 9.0)
    return z.astype(np.float32), cell


def main(out, kept_dem=None):
    z, cell = terrain()
    rows, columns = z.shape
    x0, y0 = 480000.0, 4410000.0
    with tempfile.TemporaryDirectory() as work:
        dem = kept_dem or os.path.join(work, "dem.tif")
        raster = gdal.GetDriverByName("GTiff").Create(dem, columns, rows, 1, gdal.GDT_Float32)
        raster.SetGeoTransform((x0, cell, 0, y0, 0, -cell))
        system = osr.SpatialReference()
        system.ImportFromEPSG(32618)
        raster.SetProjection(system.ExportToWkt())
        raster.GetRasterBand(1).WriteArray(z)
        raster = None
        # A point in the main valley, low in the raster.
        x = x0 + (columns / 2 + 25 * np.sin(235 / 45.0)) * cell
        y = y0 - 235.5 * cell
        result = q7est.basin(dem, x, y, region=3, snap=150)
        print(result.area, result.slope, result.q710, result.status)
        figure = q7est.plot_basin(result)
        figure.savefig(out, dpi=110)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "basin.png"),
         sys.argv[2] if len(sys.argv) > 2 else None)
