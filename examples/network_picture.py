"""Draws examples/network.png: every reach of the stream network of the
synthetic elevation model of examples/basin_picture.py, in region 2 with a
precipitation index rising from 56 inches in the south to 64 in the north
(a raster of its own, on a coarser grid), estimated by q7est.network and
drawn with q7est.plot_network (Q(7,10), refused reaches grey).

    PYTHONPATH=build/python /usr/bin/python3 examples/network_picture.py [PICTURE]
"""

import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import numpy as np
from osgeo import gdal, osr

import q7est
from basin_picture import terrain

gdal.UseExceptions()


def main(out):
    z, cell = terrain()
    rows, columns = z.shape
    with tempfile.TemporaryDirectory() as work:
        dem = os.path.join(work, "dem.tif")
        raster = gdal.GetDriverByName("GTiff").Create(dem, columns, rows, 1, gdal.GDT_Float32)
        raster.SetGeoTransform((480000.0, cell, 0, 4410000.0, 0, -cell))
        system = osr.SpatialReference()
        system.ImportFromEPSG(32618)
        raster.SetProjection(system.ExportToWkt())
        raster.GetRasterBand(1).WriteArray(z)
        raster = None
        precip = os.path.join(work, "precip.tif")
        raster = gdal.GetDriverByName("GTiff").Create(precip, 11, 13, 1, gdal.GDT_Float32)
        raster.SetGeoTransform((480000.0, 20 * cell, 0, 4410000.0, 0, -20 * cell))
        raster.SetProjection(system.ExportToWkt())
        raster.GetRasterBand(1).WriteArray(np.repeat(np.linspace(64, 56, 13, dtype=np.float32)[:, None], 11, axis=1))
        raster = None
        reaches = q7est.network(dem, region=2, precip=precip, stream_area=0.25)
        print(reaches[["reach_id", "area", "slope", "downstream_id", "q710", "status"]].to_string())
        figure = q7est.plot_network(reaches)
        figure.savefig(out, dpi=110)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "network.png"))
