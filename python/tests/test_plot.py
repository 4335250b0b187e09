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
from conftest import write_sites  # noqa: E402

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
        # 01-MILL and 02-FLAT: Q(7,10) 0, marked at the axis's left end.
        assert points(ax, "q710_zero") == 2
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

    ids, columns = _read_sites(str(path))
    assert ids == ["A", "B", "C", "D", "E"]
    assert columns["status"] == run_batch(program, path)["status"]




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
