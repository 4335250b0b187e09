"""plot_intervals and the command line: plot and batch."""

import csv
import io
import json
import itertools
import os
import re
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
from conftest import SHARE_HEADER, run_batch, write_sites  # noqa: E402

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
        # 01-MILL: Q(7,10) 0 by region 1's zero-flow rule, marked at the axis's
        # left end; 02-FLAT (slope 99): Q(7,10) not estimated, no marker.
        assert points(ax, "q710") + points(ax, "q710_zero") == estimated - 1
        assert points(ax, "q710_zero") == 1
        assert not_estimated(ax, "q710") == ["Q(7,10) not estimated"]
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
    assert done.stderr.decode() == (f'q7est: {bad}:1: the header lacks the column site_id; it has the columns '
                                    f'"site", "region", "area", "slope", "precip"\n')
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


def inside_the_canvas(figure):
    """Saves `figure` as a plain savefig does (no bbox_inches) and tells
    whether everything drawn lies inside the canvas, with the texts that do
    not."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    canvas = FigureCanvasAgg(figure)
    figure.savefig(io.BytesIO(), format="png")
    renderer = canvas.get_renderer()
    canvas_box = figure.bbox
    # The texts, the legend, and each axis with its tick labels and label.
    pieces = [(text.get_text(), text) for ax in figure.axes
             for text in (*ax.texts, ax.title) if text.get_text()]
    pieces += [(f"axis {axis.axis_name}", axis) for ax in figure.axes
              for axis in (ax.xaxis, ax.yaxis)]
    pieces += [("legend", ax.get_legend()) for ax in figure.axes if ax.get_legend()]
    outside = [name for name, piece in pieces
               if not contains(canvas_box, piece.get_tightbbox(renderer))]
    tight = figure.get_tightbbox(renderer)  # inches
    whole = figure.bbox_inches
    fits = (tight.x0 >= whole.x0 - 1e-6 and tight.y0 >= whole.y0 - 1e-6
            and tight.x1 <= whole.x1 + 1e-6 and tight.y1 <= whole.y1 + 1e-6)
    return fits, outside


def contains(outer, inner):
    return (inner.x0 >= outer.x0 - 0.5 and inner.y0 >= outer.y0 - 0.5
            and inner.x1 <= outer.x1 + 0.5 and inner.y1 <= outer.y1 + 0.5)


def many_sites(count, refused_every=2, id_length=8):
    """`count` region 3 sites, every `refused_every`th refused (area 900),
    with ids of `id_length` characters."""
    areas = [900 if number % refused_every == 0 else 10 + number for number in range(count)]
    results = q7est.estimate_many(np.full(count, 3), areas, np.full(count, 10))
    ids = [f"{number:0{id_length}d}" for number in range(count)]
    return results, ids


@pytest.mark.parametrize("shape", ["examples", "by region", "40 sites, half refused",
                                   "long ids", "refused only", "a page"])
def test_a_plain_savefig_holds_the_labels_and_the_refused_sites(results, shape):
    if shape == "examples":
        ax = q7est.plot_intervals(results)
    elif shape == "by region":
        ax = q7est.plot_intervals(results, color_by="region", sort="q72")
    elif shape == "40 sites, half refused":
        many, ids = many_sites(40)
        ax = q7est.plot_intervals(many, ids=ids)
    elif shape == "long ids":
        # Cut to fit; dollar signs drawn as they are, not as mathematical text.
        many, ids = many_sites(12, refused_every=3, id_length=200)
        ids[0], ids[1] = "$x$ 10$^{3}$ " * 3, "a $\\frac{"
        ax = q7est.plot_intervals(many, ids=ids)
        assert ax.get_yticklabels()[0].get_text() == "a \\$\\frac{"
    elif shape == "refused only":
        ax = q7est.plot_intervals(q7est.estimate_many([4] * 30, [1] * 30, [1] * 30))
    else:
        # The first of two pages: 25 sites estimated, 5 refused.
        many, ids = many_sites(50)
        ax = next(q7est.plot_intervals(many, ids=ids, max_sites=30, pages=True)).axes[0]
    figure = ax.figure
    try:
        note = [text for text in ax.texts if text.get_text().startswith("Not estimated:")]
        assert len(note) == 1
        assert ax.get_xlabel() == "flow, cubic feet per second (log scale)"
        fits, outside = inside_the_canvas(figure)
        assert outside == []
        assert fits
    finally:
        plt.close(figure)


def test_the_old_layout_would_not_fit():
    # The check itself: a note far below the axes of a figure without a
    # layout lies outside the canvas, and is found.
    figure, ax = plt.subplots(figsize=(4, 3))
    try:
        ax.set_xlabel("flow")
        ax.annotate("Not estimated:\n" + "\n".join(["x: refused"] * 10), (0, 0),
                    xycoords="axes fraction", xytext=(0, -36), textcoords="offset points",
                    va="top", annotation_clip=False)
        fits, outside = inside_the_canvas(figure)
        assert not fits and "Not estimated:\n" + "\n".join(["x: refused"] * 10) in outside
    finally:
        plt.close(figure)


RESULTS = ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi")


def test_too_many_sites_are_refused_before_anything_is_drawn(monkeypatch):
    count = 1_000_000
    # A million sites as estimate_many returns them, without computing them.
    huge = {column: np.full(count, 1.0, dtype=np.float32) for column in RESULTS}
    huge["status"] = np.full(count, "ok", dtype=object)
    figures = plt.get_fignums()
    plotting = sys.modules["q7est._plot"]
    table = plotting._table

    def not_read(*arguments):
        raise AssertionError("the sites were read")

    monkeypatch.setattr(plotting, "_table", not_read)
    with pytest.raises(ValueError) as refusal:
        q7est.plot_intervals(huge)
    assert str(refusal.value) == (
        "1000000 sites are more than one readable figure shows (max_sites=40): first=40 "
        "draws the first 40, pages=True draws them 40 a figure")
    # An endless iterator of sites: 41 of them taken, and refused.
    endless = itertools.repeat(q7est.estimate(3, 100, 10))
    with pytest.raises(ValueError, match=r"^41 sites .* \(max_sites=40\)"):
        q7est.plot_intervals(endless)
    assert plt.get_fignums() == figures
    monkeypatch.setattr(plotting, "_table", table)
    figure, given = plt.subplots()
    try:
        children = len(given.get_children())
        with pytest.raises(ValueError, match=r"^41 sites .* \(max_sites=40\)"):
            q7est.plot_intervals({column: values[:41] for column, values in huge.items()},
                                 given)
        assert len(given.get_children()) == children
        with pytest.raises(ValueError, match=r"^100 sites .* \(max_sites=99\)"):
            q7est.plot_intervals({column: values[:100] for column, values in huge.items()},
                                 given, max_sites=99)
        # The first N of them are drawn.
        ax = q7est.plot_intervals(huge, given, first=25)
        assert points(ax, "q72") == 25 and len(ax.get_yticklabels()) == 25
        ax = q7est.plot_intervals(endless, first=3)
        assert points(ax, "q72") == 3
        plt.close(ax.figure)
    finally:
        plt.close(figure)


@pytest.mark.parametrize("options, message", [
    ({"max_sites": 0}, "max_sites must be a whole number from 1, not 0"),
    ({"first": 2.5}, "first must be a whole number from 1, not 2.5"),
    ({"color_by": "colour"}, "color_by must be 'statistic' or 'region', not 'colour'"),
])
def test_plot_options_are_checked(results, options, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        q7est.plot_intervals(results, **options)


def test_pages_draw_every_site_a_page_at_a_time():
    many, ids = many_sites(95, refused_every=10)
    figures = plt.get_fignums()
    pages = list(q7est.plot_intervals(many, ids=ids, title="T", pages=True))
    # Not kept by pyplot: each page is freed when let go.
    assert plt.get_fignums() == figures
    assert [page.axes[0].get_title() for page in pages] == [
        "T (page 1 of 3)", "T (page 2 of 3)", "T (page 3 of 3)"]
    drawn = [[tick.get_text() for tick in page.axes[0].get_yticklabels()] for page in pages]
    listed = [len(text.get_text().splitlines()) - 1 for page in pages
              for text in page.axes[0].texts if text.get_text().startswith("Not estimated")]
    # 95 sites, 10 of them refused (numbers 0, 10, ..., 90): the 85 estimated
    # first, in order, then the refused ones, 40 a page.
    assert [len(page) for page in drawn] == [40, 40, 5]
    assert drawn[0][0] == "00000001" and drawn[2][-1] == "00000094"
    assert listed == [10]
    one = list(q7est.plot_intervals(many, max_sites=95, pages=True))
    assert len(one) == 1
    assert one[0].axes[0].get_title() == "Low flows with 90 percent prediction intervals"
    assert len(list(q7est.plot_intervals(many, first=41, pages=True))) == 2
    with pytest.raises(ValueError, match="^pages=True draws figures of its own, not on ax$"):
        q7est.plot_intervals(many, one[0].axes[0], pages=True)


def test_sort_by_flow(results):
    # Q(7,2) by hand from the batch's figures (README): 03-LOW 0.031,
    # 01-MILL 0.91, 02-FLAT 1.38, 01-ROCK 7.61, KL-7 9.19, 02-ASH 17.9.
    cases = [
        ({"sort": "q72"}, ["03-LOW", "01-MILL", "02-FLAT", "01-ROCK", "KL-7", "02-ASH"]),
        ({"sort": "q72", "ascending": False},
         ["02-ASH", "KL-7", "01-ROCK", "02-FLAT", "01-MILL", "03-LOW"]),
        # Q(7,10): 02-ASH 15.7, KL-7 4.72, 01-ROCK 2.94, 03-LOW 0.0028, then
        # 01-MILL's 0 and 02-FLAT's 0 (or its NaN, last).
        ({"sort": "q710", "ascending": False},
         ["02-ASH", "KL-7", "01-ROCK", "03-LOW", "01-MILL", "02-FLAT"]),
        ({}, ["KL-7", "01-MILL", "01-ROCK", "02-ASH", "02-FLAT", "03-LOW"]),
    ]
    for options, order in cases:
        ax = q7est.plot_intervals(results, **options)
        try:
            assert [tick.get_text() for tick in ax.get_yticklabels()] == order, options
        finally:
            plt.close(ax.figure)
    with pytest.raises(ValueError, match="^sort must be one of q72, q710 or None, not 'area'$"):
        q7est.plot_intervals(results, sort="area")


def test_a_site_without_a_value_sorts_last():
    sites = q7est.estimate_many([3, 3, 3], [100, 20, 50], [10, 10, 10])
    sites["q710"][0] = np.nan
    ax = q7est.plot_intervals(sites, ids=["A", "B", "C"], sort="q710")
    try:
        assert [tick.get_text() for tick in ax.get_yticklabels()] == ["B", "C", "A"]
    finally:
        plt.close(ax.figure)


def marker_colours(ax, gid):
    """{site label: colour} of one series' markers."""
    from matplotlib.colors import to_hex

    labels = {tick.get_position()[1]: tick.get_text() for tick in ax.get_yticklabels()}
    found = {}
    for line in ax.get_lines():
        if line.get_gid() == gid:
            for y in line.get_ydata():
                found[labels[round(y)]] = to_hex(line.get_color())
    return found


def test_colour_by_region(results):
    from matplotlib.colors import to_hex

    blue, green, red = (to_hex(name) for name in ("tab:blue", "tab:green", "tab:red"))
    ax = q7est.plot_intervals(results, color_by="region")
    try:
        assert marker_colours(ax, "q72") == {
            "KL-7": red, "01-MILL": blue, "01-ROCK": blue, "02-ASH": green, "02-FLAT": green,
            "03-LOW": red}
        legend = [text.get_text() for text in ax.get_legend().get_texts()]
        assert legend[-3:] == ["region 1", "region 2", "region 3"]
    finally:
        plt.close(ax.figure)
    # A basin across regions has a colour of its own; regions= for results
    # without a region column.
    sites = [q7est.estimate(None, 100, 10, 56, pct_region1=60, pct_region3=40),
             q7est.estimate(3, 100, 10)]
    ax = q7est.plot_intervals(iter(sites), ids=["MIX", "KL-7"], color_by="region",
                              regions=[None, 3])
    try:
        assert marker_colours(ax, "q72") == {"MIX": to_hex("tab:purple"), "KL-7": red}
    finally:
        plt.close(ax.figure)
    with pytest.raises(ValueError, match="^color_by='region' needs the sites' regions"):
        q7est.plot_intervals(sites, color_by="region")


def test_a_value_not_estimated_is_not_drawn_as_a_flow():
    # 02-FLAT (slope 99): Q(7,10) and its limits not estimated (NaN), status
    # ok; 01-MILL: Q(7,10) zero by region 1's zero-flow rule.
    sites = q7est.estimate_many([2, 1], [10, 100], [99, 10], [55, 56])
    for column in ("q710", "q710_lo", "q710_hi"):
        sites[column][0] = np.nan
    assert list(sites["status"]) == ["ok", "ok"] and sites["q710"][1] == 0
    ax = q7est.plot_intervals(sites, ids=["02-FLAT", "01-MILL"])
    try:
        assert not_estimated(ax, "q710") == ["Q(7,10) not estimated"]
        label = next(text for text in ax.texts if text.get_gid() == "q710_not_estimated")
        assert label.xy[1] == pytest.approx(0 + 0.14)  # 02-FLAT's Q(7,10) row
        assert points(ax, "q710") == 0 and points(ax, "q710_zero") == 1
        assert [x for line in ax.get_lines() if line.get_gid() == "q710_zero"
                for x in line.get_ydata()] == [pytest.approx(1 + 0.14)]
        assert points(ax, "q72") == 2 and not_estimated(ax, "q72") == []
        # Whiskers: both Q(7,2) and 01-MILL's Q(7,10) (0 to 0), none for the NaN.
        assert whiskers(ax) == 3
        legend = [text.get_text() for text in ax.get_legend().get_texts()]
        assert legend == ["Q(7,2)", "Q(7,10) zero flow, at the left end"]
    finally:
        plt.close(ax.figure)


MAPPED_HEADER = ("ID", "REG", "DA_SQMI", "CSL", "PRECIP", "name")


def write_mapped(path, rows, delimiter):
    with open(path, "w", newline="") as out:
        writer = csv.writer(out, delimiter=delimiter, lineterminator="\n")
        writer.writerow(MAPPED_HEADER)
        writer.writerows(rows)


MAPPING = ["--column", "site_id=ID", "--column", "region=REG", "--column", "area=DA_SQMI",
           "--column", "slope=CSL", "--column", "precip=PRECIP"]


@pytest.mark.parametrize("delimiter, named", [(";", ";"), ("\t", "tab"), ("\t", "\\t")])
def test_the_plot_command_reads_the_delimiter_and_the_column_mapping(tmp_path, program,
                                                                     delimiter, named):
    rows = [("KL-7", "3", "100", "10", "", "Kell Brook, upper"),
            ("03-BIG", "3", "900", "10", "", "Big River"),
            ("02-ASH", "2", "100", "10", "60", "Ash Fork")]
    path = tmp_path / "gis.csv"
    write_mapped(path, rows, delimiter)
    picture = tmp_path / "intervals.svg"
    done = run_module("plot", str(path), "-o", str(picture), "--delimiter", named, *MAPPING)
    assert (done.returncode, done.stderr) == (0, b"")
    text = picture.read_text()
    assert "KL-7" in text and "02-ASH" in text
    assert "03-BIG: area 900 is out of range: region 3 takes 3.7 to 510" in text
    # The same statuses as the batch on the file with the batch's own header.
    plain = tmp_path / "plain.csv"
    write_sites(plain, [row[:5] for row in rows])
    from q7est.__main__ import _read_sites

    ids, columns, _ = _read_sites(str(path), delimiter=delimiter,
                                  mapping=[("site_id", "ID"), ("region", "REG"),
                                           ("area", "DA_SQMI"), ("slope", "CSL"),
                                           ("precip", "PRECIP")])
    assert ids == ["KL-7", "03-BIG", "02-ASH"]
    assert columns["status"] == run_batch(program, plain)["status"]
    assert columns["q72"][0] == q7est.estimate(3, 100, 10).q72


def test_the_plot_command_refuses_a_wrong_mapping(tmp_path):
    path = tmp_path / "gis.csv"
    write_mapped(path, [("A", "3", "100", "10", "", "")], ",")
    usage = [
        # The batch's words for each (tests/batch_cli_test.cc).
        (["--column", "area"], '"area" needs a name: --column area=NAME'),
        (["--column", "area="], '"area" needs a name: --column area=NAME'),
        (["--column", "basin=X"], '"basin" is not a column the batch reads: site_id, region, '
                                  'area, slope, precip, pct_region1, pct_region2, pct_region3'),
        (["--delimiter", "|"], '"|" is not a delimiter: , ; or a tab (tab or \\t)'),
    ]
    for options, message in usage:
        done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"), *options)
        assert done.returncode == 2, options
        assert done.stderr.decode().endswith(
            f"argument {options[0]}: {message}\n"), done.stderr
    done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"),
                      *MAPPING[:8], "--column", "precip=P")
    assert done.returncode == 1
    assert done.stderr.decode() == (
        f'q7est: {path}:1: the header lacks the column P (precip, by --column); it has the columns "ID", "REG", '
        f'"DA_SQMI", "CSL", "PRECIP", "name"\n')
    done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"), *MAPPING[:2])
    assert done.stderr.decode() == (f'q7est: {path}:1: the header lacks the columns region, area, slope; '
                                    f'it has the columns "ID", "REG", "DA_SQMI", "CSL", "PRECIP", "name"\n')
    assert not (tmp_path / "x.png").exists()


def test_the_plot_command_refuses_too_many_sites_without_reading_them(tmp_path):
    # An endless stream of sites: the command stops at the 41st.
    endless = subprocess.Popen(
        [sys.executable, "-c",
         "import sys\nsys.stdout.write('site_id,region,area,slope,precip\\n')\n"
         "while True: sys.stdout.write('A,3,100,10,\\n')"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        picture = tmp_path / "x.png"
        done = run_module("plot", "-", "-o", str(picture), stdin=endless.stdout, timeout=120)
    finally:
        endless.kill()
        endless.wait()
    assert done.returncode == 1
    assert done.stderr.decode() == (
        "q7est: -: more than 40 sites, more than one picture shows: --first 40 draws the "
        "first 40, --pages draws 40 a page (-o intervals.pdf or -o intervals-%d.png), "
        "--max-sites N up to N a picture\n")
    assert not picture.exists()


def test_the_plot_command_draws_the_first_sites_or_pages(tmp_path):
    path = tmp_path / "sites.csv"
    write_sites(path, [(f"S{number}", "3", str(10 + number), "10", "") for number in range(90)])
    first = tmp_path / "first.svg"
    done = run_module("plot", str(path), "-o", str(first), "--first", "7")
    assert (done.returncode, done.stderr) == (0, b"")
    assert ">S6<" in first.read_text() or "S6" in first.read_text()
    assert "S7" not in first.read_text()
    done = run_module("plot", str(path), "-o", str(tmp_path / "x.pdf"), "--pages")
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "x.pdf").read_bytes().count(b"/Type /Page ") == 3
    done = run_module("plot", str(path), "-o", str(tmp_path / "page-%d.svg"), "--pages",
                      "--max-sites", "50", "--sort", "q72", "--descending")
    assert (done.returncode, done.stderr) == (0, b"")
    assert sorted(p.name for p in tmp_path.glob("page-*")) == ["page-1.svg", "page-2.svg"]
    assert "S89" in (tmp_path / "page-1.svg").read_text()
    assert "(page 2 of 2)" in (tmp_path / "page-2.svg").read_text()
    done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"), "--pages")
    assert done.returncode == 1
    assert done.stderr.decode() == (
        "q7est: --pages writes a PDF of several pages or one picture a page: -o "
        f"'{tmp_path / 'x.png'}' has neither .pdf nor %d (as -o intervals-%d.png)\n")
    done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"), "--first", "41")
    assert done.returncode == 1
    assert done.stderr.decode() == (
        "q7est: --first 41 is more than one picture shows (--max-sites 40): --pages draws "
        "40 a page\n")


def test_the_plot_command_finds_columns_as_the_batch_does(tmp_path, program):
    from q7est.__main__ import _read_sites

    # Names in any case, blanks around them; a nameless first column (pandas' index).
    path = tmp_path / "cased.csv"
    path.write_text(",Site_ID , REGION,Area,SLOPE,Precip\n0,KL-7,3,100,10,\n")
    ids, columns, _ = _read_sites(str(path))
    assert ids == ["KL-7"]
    assert columns["q72"][0] == q7est.estimate(3, 100, 10).q72
    # A name twice, and a close name, in the batch's words.
    cases = [
        ("site_id,region,area,slope,precip,Region\n",
         'columns "region" and "Region" are the same name (names match ignoring case and the blanks around them)'),
        ("site_id,region,area,slope,precips\n",
         'the header lacks the column precip; it has the columns "site_id", "region", "area", "slope", "precips"; '
         '--column precip=precips would read "precips" as precip'),
    ]
    for header, message in cases:
        bad = tmp_path / "bad.csv"
        bad.write_text(header + "A,3,100,10,\n")
        done = run_module("plot", str(bad), "-o", str(tmp_path / "x.png"))
        assert done.returncode == 1
        assert done.stderr.decode() == f"q7est: {bad}:1: {message}\n"
        batch = subprocess.run([program, "batch", str(bad)], capture_output=True)
        if "precips" not in header:  # the batch needs no precip column
            assert batch.stderr.decode() == f"q7est: {bad}:1: {message}\n"


def test_the_plot_command_words_a_files_faults_as_the_batch_does(tmp_path):
    # The shared table of faults (tests/table_faults.json), read by the
    # batch's own reader; the plot command has no --max-line, and needs
    # precip where the batch does not.
    table = Path(__file__).resolve().parents[2] / "tests" / "table_faults.json"
    for fault in json.loads(table.read_text())["faults"]:
        message = fault.get("message") or fault["messages"]["batch"]
        if "max_line" in fault or "lacks" in message:
            continue
        data = fault["files"]["batch"]
        path = tmp_path / "fault.csv"
        path.write_bytes(b"\xff\xfe" + data.encode("utf-16-le") if fault.get("utf16") else data.encode())
        done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"))
        assert (done.returncode, done.stderr.decode()) == (1, f"q7est: {path}:1: {message}\n"), fault["what"]
    # A fault after rows: the line where it starts.
    path.write_text('site_id,region,area,slope,precip\nA,3,100,10,\n"B,3,100,10,\n')
    done = run_module("plot", str(path), "-o", str(tmp_path / "x.png"))
    assert done.stderr.decode() == (
        f"q7est: {path}:3: unterminated quote: the quoted field that opens here never closes\n")
