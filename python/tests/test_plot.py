"""plot_intervals and the command line: plot and batch."""

import os
import subprocess
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import pytest  # noqa: E402

import q7est  # noqa: E402
from conftest import SHARE_HEADER, write_sites  # noqa: E402

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "sites.csv"

# The sites of examples/sites.csv: two refused, two with a zero Q(7,10).
EXAMPLE_SITES = pd.DataFrame(
    {
        "site_id": ["KL-7", "01-MILL", "01-ROCK", "02-ASH", "02-FLAT", "03-LOW", "03-BIG", "02-DRY"],
        "region": [3, 1, 1, 2, 2, 3, 3, 2],
        "area": [100, 100, 360, 100, 10, 3.7, 900, 50],
        "slope": [10, 10, 25.9, 10, 99, 3.8, 10, 5],
        "precip": [np.nan, 56, 60, 60, 55, np.nan, np.nan, np.nan],
    }
)


def points(ax, gid):
    """The number of markers drawn for one series."""
    return sum(len(line.get_xdata()) for line in ax.get_lines() if line.get_gid() == gid)


def not_estimated(ax, column):
    """The "not estimated" labels of one statistic."""
    return [text.get_text() for text in ax.texts if text.get_gid() == column + "_not_estimated"]


@pytest.fixture
def results():
    return q7est.estimate_frame(EXAMPLE_SITES)


def test_one_marker_per_estimated_site_and_statistic(results):
    ax = q7est.plot_intervals(results)
    try:
        estimated = int((results["status"] == "ok").sum())
        assert estimated == 6
        assert points(ax, "q72") + points(ax, "q72_zero") == estimated
        assert points(ax, "q710") + points(ax, "q710_zero") == estimated
        # 01-MILL: Q(7,10) 0 by region 1's zero-flow rule, marked at the axis's
        # left end; 02-FLAT (slope 99) 0 as well, or not estimated where the
        # core gives NaN for it.
        assert points(ax, "q710_zero") + len(not_estimated(ax, "q710")) == 2
        assert points(ax, "q710_zero") >= 1
        assert all(x == ax.get_xlim()[0] for line in ax.get_lines()
                   if line.get_gid() == "q710_zero" for x in line.get_xdata())
        assert ax.get_xscale() == "log"
        labels = [tick.get_text() for tick in ax.get_yticklabels()]
        assert labels == ["KL-7", "01-MILL", "01-ROCK", "02-ASH", "02-FLAT", "03-LOW"]
        note = [text.get_text() for text in ax.texts if text.get_text().startswith("Not estimated")]
        assert note == ["Not estimated:\n"
                        "03-BIG: area 900 is out of range: region 3 takes 3.7 to 510\n"
                        "02-DRY: precip is empty, region 2 needs it"]
    finally:
        plt.close(ax.figure)


def test_plot_takes_estimate_many_and_estimates_on_given_axes(results):
    figure, given = plt.subplots()
    try:
        many = q7est.estimate_many([3, 3], [100, 900], [10, 10])
        assert q7est.plot_intervals(many, given, ids=["A", "B"]) is given
        assert points(given, "q72") == 1
        sites = [q7est.estimate(3, 100, 10), q7est.estimate(2, 100, 10, 60)]
        ax = q7est.plot_intervals(sites, given)
        assert points(ax, "q72") == 1 + 2
    finally:
        plt.close(figure)


def test_plot_of_refused_sites_only_is_the_note(recwarn):
    ax = q7est.plot_intervals(q7est.estimate_many([4], [1], [1]), ids=["X"])
    try:
        assert points(ax, "q72") + points(ax, "q710") == 0
        assert [text.get_text() for text in ax.texts] == [
            'Not estimated:\nX: region must be 1, 2 or 3, not "4"']
        assert len(recwarn) == 0
    finally:
        plt.close(ax.figure)


def whiskers(ax):
    """The number of interval whiskers drawn."""
    return sum(len(collection.get_segments()) for collection in ax.collections)


def test_extrapolated_sites_are_hollow_and_without_whiskers():
    # KL-7 in range; 03-BIG (area 900) extrapolated; a basin across regions 1
    # and 3 drawn as any other; 01-WIDE (area 400) extrapolated with Q(7,10) 0.
    sites = q7est.estimate_frame(pd.DataFrame({
        "site_id": ["KL-7", "03-BIG", "13-MIX", "01-WIDE", "04-X"],
        "region": [3, 3, np.nan, 1, 4],
        "area": [100, 900, 100, 400, 1],
        "slope": [10, 10, 10, 10, 1],
        "precip": [np.nan, np.nan, 56, 56, np.nan],
        "pct_region1": [np.nan, np.nan, 60, np.nan, np.nan],
        "pct_region3": [np.nan, np.nan, 40, np.nan, np.nan],
    }), extrapolate=True)
    assert list(sites["status"])[:4] == ["ok", "extrapolated", "ok", "extrapolated"]
    ax = q7est.plot_intervals(sites)
    try:
        labels = [tick.get_text() for tick in ax.get_yticklabels()]
        assert labels == ["KL-7", "03-BIG", "13-MIX", "01-WIDE"]
        assert points(ax, "q72") == 2 and points(ax, "q72_extrapolated") == 2
        assert points(ax, "q710") == 2 and points(ax, "q710_zero_extrapolated") == 1
        assert points(ax, "q710_extrapolated") == 1
        for line in ax.get_lines():
            hollow = line.get_gid().endswith("_extrapolated")
            assert (line.get_markerfacecolor() == "none") == hollow, line.get_gid()
        # Two statistics of the two sites with intervals.
        assert whiskers(ax) == 4
        legend = [text.get_text() for text in ax.get_legend().get_texts()]
        assert "Q(7,2) extrapolated, no interval" in legend
        assert "Q(7,10) zero flow, extrapolated, no interval, at the left end" in legend
        assert [text.get_text() for text in ax.texts if text.get_text().startswith("Not")] == [
            'Not estimated:\n04-X: region must be 1, 2 or 3, not "4"']
    finally:
        plt.close(ax.figure)


def run_module(*arguments, env=None, **options):
    return subprocess.run([sys.executable, "-m", "q7est", *arguments], capture_output=True,
                          env=env or os.environ, **options)


@pytest.mark.parametrize("suffix, start", [(".png", b"\x89PNG\r\n\x1a\n"), (".svg", b"<?xml")])
def test_the_plot_command_writes_a_picture(tmp_path, suffix, start):
    picture = tmp_path / f"intervals{suffix}"
    done = run_module("plot", str(EXAMPLES), "-o", str(picture))
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"" and done.stderr == b""
    data = picture.read_bytes()
    assert data.startswith(start) and len(data) > 1000
    if suffix == ".svg":
        text = data.decode()
        assert "<svg" in text and "03-BIG: area 900 is out of range" in text


def test_the_plot_command_reads_fields_as_the_batch(tmp_path, program):
    # Texts that Python's float() reads otherwise: the batch's statuses all the same.
    rows = [("A", "2.0", "100", "10", "60"), ("B", "3", " 1e2 ", "10", ""),
            ("C", "3", "inf", "10", ""), ("D", "1", "1_00", "10", "56"),
            ("E", " 3 ", "100", "12a", "")]
    path = tmp_path / "odd.csv"
    write_sites(path, rows)
    from q7est.__main__ import _read_sites
    from conftest import run_batch

    ids, columns, more = _read_sites(str(path))
    assert ids == ["A", "B", "C", "D", "E"] and not more
    assert columns["status"] == run_batch(program, path)["status"]


SHARE_ROWS = [
    ("A", "", "100", "10", "56", "60", "", "40"),
    ("B", "3", "900", "10", "", "", "", ""),
    ("C", "1", "100", "10", "56", "60", "", "40"),
    ("D", "", "100", "10", "", " ", "", "100"),
]


def test_the_plot_command_reads_the_share_columns(tmp_path):
    path = tmp_path / "shares.csv"
    write_sites(path, SHARE_ROWS, SHARE_HEADER)
    from q7est.__main__ import _read_sites

    ids, columns, _ = _read_sites(str(path))
    assert columns["status"] == ["ok", "area 900 is out of range: region 3 takes 3.7 to 510",
                                 "give region or pct_region1 to pct_region3, not both", "ok"]
    assert columns["note"][0].endswith("; weighted: 60% region 1, 40% region 3")
    assert columns["note"][3] == "weighted: 100% region 3"
    assert columns["q72"][3] == q7est.estimate(3, 100, 10).q72
    ids, columns, _ = _read_sites(str(path), extrapolate=True)
    assert columns["status"][1] == "extrapolated"
    assert columns["note"][1] == (
        "extrapolated: area 900 is above region 3's 510 by 390; intervals withheld")
    # A file with only some of the share columns: the others are empty.
    write_sites(path, [("A", "", "100", "10", "", "100")],
                ("site_id", "region", "area", "slope", "precip", "pct_region3"))
    assert _read_sites(str(path))[1]["note"] == ["weighted: 100% region 3"]


def test_the_plot_command_extrapolates(tmp_path):
    path = tmp_path / "sites.csv"
    write_sites(path, SHARE_ROWS, SHARE_HEADER)
    picture = tmp_path / "intervals.svg"
    done = run_module("plot", "--extrapolate", str(path), "-o", str(picture))
    assert done.returncode == 0, done.stderr
    text = picture.read_text()
    assert "extrapolated, no interval" in text and "B: area 900" not in text
    assert "C: give region or pct_region1 to pct_region3, not both" in text
    done = run_module("plot", str(path), "-o", str(picture))
    assert "B: area 900 is out of range" in picture.read_text()


def test_the_plot_command_says_what_is_wrong(tmp_path):
    done = run_module("plot", str(tmp_path / "none.csv"), "-o", str(tmp_path / "x.png"))
    assert done.returncode == 1
    assert done.stderr.decode() == f"q7est: {tmp_path / 'none.csv'}: cannot open: No such file or directory\n"
    bad = tmp_path / "bad.csv"
    bad.write_text("site,region,area,slope,precip\nA,3,100,10,\n")
    done = run_module("plot", str(bad), "-o", str(tmp_path / "x.png"))
    assert done.returncode == 1
    assert done.stderr.decode() == f"q7est: {bad}:1: the header lacks the column site_id\n"
    assert not (tmp_path / "x.png").exists()


def test_the_batch_command_is_the_program(program):
    for arguments in ([str(EXAMPLES)], ["--format", "jsonl", str(EXAMPLES)], ["no-such.csv"]):
        ours = run_module("batch", *arguments, env={**os.environ, "Q7EST_PROGRAM": program})
        theirs = subprocess.run([program, "batch", *arguments], capture_output=True)
        assert (ours.returncode, ours.stdout, ours.stderr) == (
            theirs.returncode, theirs.stdout, theirs.stderr)
    assert theirs.returncode == 1


def test_the_batch_command_reads_standard_input(program):
    ours = run_module("batch", env={**os.environ, "Q7EST_PROGRAM": program},
                      input=EXAMPLES.read_bytes())
    assert ours.returncode == 0
    assert ours.stdout == subprocess.run([program, "batch", str(EXAMPLES)],
                                         capture_output=True).stdout


def test_the_batch_command_without_the_program(tmp_path):
    done = run_module("batch", str(EXAMPLES),
                      env={**os.environ, "Q7EST_PROGRAM": str(tmp_path / "none")})
    assert done.returncode == 127
    assert done.stderr.decode().startswith("q7est: cannot find the q7est program (")
