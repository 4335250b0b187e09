"""Shared helpers: the q7est program's batch as the reference."""

import csv
import ctypes
import io
import math
import os
import subprocess

import numpy as np
import pytest

from q7est._program import find_program

RESULTS = ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi")

_libc = ctypes.CDLL(None)
_libc.strtof.restype = ctypes.c_float
_libc.strtof.argtypes = (ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p))


def float32_of(text):
    """The 32-bit float of a decimal, by the C library's correctly rounded strtof."""
    return np.float32(_libc.strtof(text.encode(), None))


@pytest.fixture(scope="session")
def program():
    """The built q7est program: Q7EST_PROGRAM (set by ctest), else beside the package."""
    path = os.environ.get("Q7EST_PROGRAM") or find_program()
    if not path:
        pytest.fail("no q7est program: set Q7EST_PROGRAM to the built program")
    return path


SITE_HEADER = ("site_id", "region", "area", "slope", "precip")
SHARE_HEADER = (*SITE_HEADER, "pct_region1", "pct_region2", "pct_region3")


def write_sites(path, rows, header=SITE_HEADER):
    """A batch CSV file of (site_id, region, area, slope, precip) texts, or
    of the columns of `header`."""
    with open(path, "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(header)
        writer.writerows(rows)


def run_batch(program, path, *options):
    """The batch's rows for a CSV file: results as float32 (NaN when empty),
    status, and note and p_zero (a float, NaN when empty) where it writes them."""
    done = subprocess.run([program, "batch", *options, str(path)], capture_output=True,
                          check=True)
    rows = list(csv.DictReader(io.StringIO(done.stdout.decode())))
    results = {
        column: np.array(
            [float32_of(row[column]) if row[column] else np.float32("nan") for row in rows],
            dtype=np.float32,
        )
        for column in RESULTS
    }
    results["status"] = [row["status"] for row in rows]
    if rows and "note" in rows[0]:
        results["note"] = [row["note"] for row in rows]
        # Python's float() is correctly rounded: the shortest digits give the double back.
        results["p_zero"] = [float(row["p_zero"]) if row["p_zero"] else math.nan for row in rows]
    return results


def bits(values):
    """The bit patterns of float32 values, every NaN as one pattern."""
    values = np.asarray(values, dtype=np.float32)
    patterns = values.view(np.uint32).copy()
    patterns[np.isnan(values)] = 0x7FC00000
    return patterns


def number_or_none(text):
    return float(text) if text else None


def region_or_none(text):
    return int(text) if text else None


def nan_if_none(value):
    return math.nan if value is None else value
