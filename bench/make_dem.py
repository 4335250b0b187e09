#!/usr/bin/python3
"""Writes the basin benchmark's terrain as a tiled Float32 GeoTIFF.

The surface of bench/basin_bench.cc: falling 0.1 m a row to the south, with
0 to 5 m of noise in steps of 5 mm (pits and small flats everywhere), 30 m
cells in UTM zone 18N, centred east and west on the zone's central meridian
(so that the projection's scale stays within 0.1 percent across 10,000
columns), the north edge at y 4200000. The noise
comes from NumPy's generator seeded 12345, so a side gives the same file on
every run. With --smooth, hills instead: the same tilt with 30 m of waves
(sin(column / 97) sin(row / 131)) and 0 to 1 cm of noise, whose pits and
flats are few.

Usage: bench/make_dem.py SIDE OUT.tif [--deflate] [--smooth]
"""
import sys

import numpy
from osgeo import gdal, osr


def main(argv):
    flags = argv[3:]
    if len(argv) < 3 or any(flag not in ("--deflate", "--smooth") for flag in flags):
        sys.stderr.write(__doc__)
        return 2
    side = int(argv[1])
    options = ["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=IF_SAFER"]
    if "--deflate" in flags:
        options += ["COMPRESS=DEFLATE", "PREDICTOR=3"]
    band_rows = 256
    generator = numpy.random.default_rng(12345)
    dataset = gdal.GetDriverByName("GTiff").Create(argv[2], side, side, 1, gdal.GDT_Float32, options)
    dataset.SetGeoTransform((500000.0 - 15.0 * side, 30.0, 0.0, 4200000.0, 0.0, -30.0))
    system = osr.SpatialReference()
    system.ImportFromEPSG(32618)
    dataset.SetProjection(system.ExportToWkt())
    band = dataset.GetRasterBand(1)
    band.SetNoDataValue(-9999.0)
    for top in range(0, side, band_rows):
        rows = min(band_rows, side - top)
        row = numpy.arange(top, top + rows, dtype=numpy.float64)[:, None]
        if "--smooth" in flags:
            column = numpy.arange(side, dtype=numpy.float64)[None, :]
            hills = 30 * numpy.sin(column / 97) * numpy.sin(row / 131)
            z = 0.1 * (side - row) + hills + generator.random((rows, side)) * 0.01
        else:
            fall = ((side - numpy.arange(top, top + rows, dtype=numpy.float32)) * numpy.float32(0.1))[:, None]
            noise = generator.integers(0, 1000, size=(rows, side)).astype(numpy.float32) / numpy.float32(200)
            z = fall + noise
        band.WriteArray(z.astype(numpy.float32), 0, top)
    dataset.FlushCache()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
