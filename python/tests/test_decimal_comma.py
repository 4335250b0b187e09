"""--decimal-comma both ways: a file of 100,5 gives results of 17,989136, which
pandas' read_csv(sep=";", decimal=",") reads as numbers; the plot command
reads such a file as the batch does."""

import io
import os
import subprocess
import sys

import numpy as np
import pandas as pd

import q7est
from q7est import _core

# The same sites twice: written with a point and ',' between the fields, and
# as a spreadsheet of much of Europe writes them, a comma and ';'.
POINT_ROWS = (
    "site_id,region,area,slope,precip,pct_region1,pct_region2,pct_region3\n"
    "A,2,100.5,10,60,,,\n"
    "B,2.0,346.88,5.21,55.5,,,\n"
    "C2,1,50.5,10.5,55,,,\n"
    "D,,120,12.5,55,59.8,,40.2\n"
    "E,2,2.07,10,60,,,\n"
)
COMMA_ROWS = (
    "site_id;region;area;slope;precip;pct_region1;pct_region2;pct_region3\n"
    "A;2;100,5;10;60;;;\n"
    "B;2,0;346,88;5,21;55,5;;;\n"
    "C2;1;50,5;10,5;55;;;\n"
    "D;;120;12,5;55;59,8;;40,2\n"
    "E;2;2,07;10;60;;;\n"
)
NUMBER_COLUMNS = ("region", "area", "slope", "precip", "pct_region1", "pct_region3",
                  "q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "p_zero")


def batch_output(program, rows, *options):
    done = subprocess.run([program, "batch", "-j", "1", *options], input=rows.encode(),
                          capture_output=True, check=True)
    assert done.stderr == b""
    return done.stdout


def test_pandas_reads_the_results_as_numbers(program):
    output = batch_output(program, COMMA_ROWS, "--decimal-comma")
    comma = pd.read_csv(io.BytesIO(output), sep=";", decimal=",")
    for column in NUMBER_COLUMNS:
        assert comma[column].dtype == np.float64, column
    # pandas' own fast parser may miss the last digit of a double; read
    # correctly rounded, the shortest digits give each value back exactly.
    comma = pd.read_csv(io.BytesIO(output), sep=";", decimal=",", float_precision="round_trip")
    # The results, from the digits of the point file's run: 17.989136, ...
    assert comma["q72"].tolist()[:3] == [17.989136, 28.67492, 0.492814]
    assert comma["q710_hi"].tolist()[:3] == [53.293777, 72.1127, 0.0]
    assert comma["p_zero"].tolist()[2:4] == [0.38393364232838967, 0.31752918725081747]
    assert comma["region"].tolist()[:3] == [2.0, 2.0, 1.0]
    # The same numbers as the point file's run read the ordinary way.
    point = pd.read_csv(io.BytesIO(batch_output(program, POINT_ROWS)), float_precision="round_trip")
    for column in NUMBER_COLUMNS:
        assert point[column].dtype == np.float64, column
        np.testing.assert_array_equal(comma[column].to_numpy(), point[column].to_numpy())
    assert comma["status"].tolist() == [
        "ok", "ok", "ok", "ok", "area 2,07 is out of range: region 2 takes 2,08 to 423"]
    assert comma["note"].tolist()[2:4] == [
        "Q(7,10) is zero: zero-flow probability 0,38 exceeds 0,1",
        "region 1's Q(7,10) is zero: zero-flow probability 0,32 exceeds 0,1; "
        "weighted: 59,8% region 1, 40,2% region 3"]


def test_estimate_fields_reads_and_writes_the_comma():
    comma = q7est.SiteEstimate(*_core.estimate_fields("2,0", "2,07", "10", "60",
                                                      decimal_comma=True))
    assert comma.status == "area 2,07 is out of range: region 2 takes 2,08 to 423"
    site = q7est.SiteEstimate(*_core.estimate_fields("1", "50,5", "10,5", "55",
                                                     decimal_comma=True))
    assert site.note == "Q(7,10) is zero: zero-flow probability 0,38 exceeds 0,1"
    assert site.q72 == q7est.estimate(1, 50.5, 10.5, 55).q72
    # Without it, the comma is no decimal mark.
    assert _core.estimate_fields("1", "50,5", "10,5", "55")[6] == (
        'area "50,5" is not a number; slope "10,5" is not a number')


def run_module(*arguments):
    return subprocess.run([sys.executable, "-m", "q7est", *arguments], capture_output=True,
                          env=os.environ)


def test_the_plot_command_reads_a_decimal_comma(tmp_path):
    comma = tmp_path / "comma.csv"
    comma.write_text(COMMA_ROWS)
    picture = tmp_path / "intervals.svg"
    done = run_module("plot", str(comma), "-o", str(picture), "--decimal-comma")
    assert (done.returncode, done.stderr) == (0, b"")
    text = picture.read_text()
    assert "E: area 2,07 is out of range: region 2 takes 2,08 to 423" in text
    assert "C2" in text and "B" in text
    # The same sites and results as the point file's, the statuses with their comma.
    from q7est.__main__ import _read_sites

    point = tmp_path / "point.csv"
    point.write_text(POINT_ROWS)
    ids, columns, _ = _read_sites(str(comma), delimiter=";", decimal_comma=True)
    point_ids, point_columns, _ = _read_sites(str(point))
    assert ids == point_ids == ["A", "B", "C2", "D", "E"]
    for column in ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "region"):
        np.testing.assert_array_equal(columns[column], point_columns[column])
    assert columns["status"][:4] == ["ok"] * 4
    # Without the option, the comma is no decimal mark.
    _, columns, _ = _read_sites(str(comma), delimiter=";")
    assert columns["status"][0] == 'area "100,5" is not a number'
