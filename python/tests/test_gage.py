"""Gauged sites from Python: the frequency factor against scipy.stats.pearson3,
the package's results equal to `q7est gage`'s, the inputs it takes and
refuses, and the frequency picture."""

import json
import math
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest
from scipy import stats

import q7est
from q7est import _gage_core

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "gage.csv"


def test_frequency_factor_against_scipy():
    # The probabilities in use: 1/T for the usual T, and p' of the
    # conditional adjustment, which can be anywhere in (0, 1).
    probabilities = [0.001, 0.01, 0.02, 0.04, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 0.9, 0.99]
    for skew in np.round(np.arange(-3.0, 3.0001, 0.1), 10):
        for p in probabilities:
            want = stats.pearson3.ppf(p, skew)
            got = _gage_core.frequency_factor(skew, p)
            assert got == pytest.approx(want, rel=1e-11, abs=1e-11), (skew, p)


def test_small_skews_against_scipy_gamma():
    # Below scipy's own switch to the normal (|G| < 1.6e-5) pearson3 is the
    # normal; against its gamma quantile just above it, and the expansion
    # just below small_skew meets it.
    for skew in (2e-5, 5e-5, 9.9e-5, 1e-4, 3e-4):
        for p in (0.01, 0.1, 0.5, 0.9):
            shape = 4 / skew**2
            want = (stats.gamma.ppf(p, shape) - shape) / math.sqrt(shape)
            assert _gage_core.frequency_factor(skew, p) == pytest.approx(want, abs=1e-9), (skew, p)
            assert _gage_core.frequency_factor(-skew, 1 - p) == pytest.approx(-want, abs=1e-9)


def _program_row(program, *options):
    done = subprocess.run([program, "gage", str(EXAMPLE), "--format", "jsonl", *options], capture_output=True,
                          check=True)
    return json.loads(done.stdout)


def _example_series():
    frame = pd.read_csv(EXAMPLE, comment="#", parse_dates=["date"], index_col="date")
    return pd.to_numeric(frame["flow"], errors="coerce")


def _same(a, b):
    if b is None:
        return math.isnan(a)
    return a == b


def test_python_equals_the_program(program):
    row = _program_row(program, "--region", "3", "--area", "100", "--slope", "10")
    series = _example_series()
    for result in (q7est.weighted(series, region=3, area=100, slope=10),
                   q7est.weighted(series.index.to_numpy(), series.to_numpy(), region=3, area=100, slope=10),
                   q7est.weighted(q7est.read_record(EXAMPLE), region=3, area=100, slope=10)):
        assert result.years == row["years"]
        assert result.zero_years == row["zero_years"]
        assert result.mean == row["mean"] and result.sd == row["sd"] and result.skew == row["skew"]
        for key, label in (("q7_2", "Q(7,2)"), ("q7_10", "Q(7,10)")):
            s = result[label]
            assert _same(s.value, row[key]) and _same(s.lower, row[key + "_lo"]) and _same(s.upper, row[key + "_hi"])
            # The regression's 32-bit values, as the batch writes them.
            assert np.float32(s.regression) == np.float32(row[key + "_reg"])
            assert np.float32(s.regression_hi) == np.float32(row[key + "_reg_hi"])
            assert _same(s.weighted, row[key + "_w"]) and _same(s.weighted_lo, row[key + "_w_lo"])
        assert result.regression_status == row["regression_status"] == "ok"
        assert result.note == row["note"]
    plain = q7est.at_site(series)
    assert plain["Q(7,10)"].value == row["q7_10"]
    assert math.isnan(plain["Q(7,10)"].weighted)


def test_annual_minima_of_a_made_series():
    # Two climatic years; the second has one day without a flow.
    index = pd.date_range("2000-04-01", "2002-03-31", freq="D")
    flows = pd.Series(50.0, index=index)
    flows["2000-08-01":"2000-08-07"] = 2.0
    flows["2001-06-01"] = np.nan
    table = q7est.annual_minima(flows)
    assert list(table.index) == [2001, 2002]
    assert table.loc[2001, "minimum"] == pytest.approx(2.0, rel=1e-15)
    assert table.loc[2001, "end_date"] == pd.Timestamp("2000-08-07")
    assert not table.loc[2002, "counted"] and table.loc[2002, "missing_days"] == 1
    assert table.loc[2002, "reason"] == "days without a flow"
    counted = q7est.annual_minima(flows, allow_missing=1, days=1)
    assert counted.loc[2002, "counted"] and counted.loc[2002, "minimum"] == 50.0
    # NumPy arrays of dates and flows with None for a missing day.
    listed = q7est.annual_minima(index.to_numpy(), [None if math.isnan(f) else f for f in flows])
    assert listed["minimum"].equals(table["minimum"])


@pytest.mark.parametrize(
    "dates, flows, message",
    [
        (["2000-01-01", "2000-01-02"], [1.0, -2.0], "flows[1] (2000-01-02) is negative"),
        (["2000-01-02", "2000-01-01"], [1.0, 2.0], "dates[1] (2000-01-01) is before the date before it"),
        (["2000-01-01", "2000-01-01"], [1.0, 2.0], "dates[1] (2000-01-01) repeats the date before it"),
        ([], [], "the record has no days"),
    ],
)
def test_refused_records(dates, flows, message):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        q7est.at_site(np.array(dates, dtype="datetime64[D]"), flows)


def test_refused_options_and_short_records():
    series = _example_series()
    with pytest.raises(ValueError, match="year_start"):
        q7est.at_site(series, year_start="02-29")
    with pytest.raises(ValueError, match="days"):
        q7est.at_site(series, days=0)
    with pytest.raises(ValueError, match="characteristics"):
        q7est.weighted(series)
    with pytest.raises(TypeError):
        q7est.at_site([1.0, 2.0])
    # Climatic years 2001 to 2005 whole, 2003 among them dry.
    short = q7est.at_site(series["2000-01-01":"2005-12-31"])
    assert not short.fitted
    assert (short.years, short.zero_years) == (5, 1)
    assert short.refusal == "only 4 years have a nonzero minimum; the fit needs 10"


def test_read_record_messages(tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("date,flow\n2000-01-01,1\n2000-01-02,-3\n")
    with pytest.raises(ValueError, match=r"bad.csv:3: column flow: -3 is negative$"):
        q7est.read_record(bad)


def test_plot_frequency(tmp_path):
    from matplotlib.figure import Figure

    figure = Figure()
    axes = figure.add_subplot()
    result = q7est.at_site(_example_series())
    q7est.plot_frequency(result, axes, title="Kell Brook")
    labels = [text.get_text() for text in axes.get_legend().get_texts()]
    assert "zero years (1), drawn at the foot" in labels
    assert any(label.startswith("Q(7,10) = 3.65") for label in labels)
    assert axes.get_yscale() == "log"
    assert axes.get_xlabel() == "Nonexceedance probability"
    figure.savefig(tmp_path / "curve.png")
    assert (tmp_path / "curve.png").stat().st_size > 10000


def test_frequency_command(tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    picture = tmp_path / "curve.png"
    done = subprocess.run([sys.executable, "-m", "q7est", "frequency", str(EXAMPLE), "-o", str(picture)],
                          capture_output=True, env=env)
    assert done.returncode == 0, done.stderr
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    bad = tmp_path / "bad.csv"
    bad.write_text("date,flow\n2000-13-01,1\n")
    done = subprocess.run([sys.executable, "-m", "q7est", "frequency", str(bad), "-o", str(picture)],
                          capture_output=True, env=env)
    assert done.returncode == 1
    assert done.stderr.decode() == f'q7est: {bad}:2: column date: "2000-13-01" is not a date (YYYY-MM-DD)\n'


@pytest.mark.parametrize("name, index_name", [("flow", None), (None, None), ("discharge", "date")])
def test_pandas_to_csv_reads_as_written(program, tmp_path, name, index_name):
    series = _example_series().rename(name)
    series.index.name = index_name
    path = tmp_path / "written.csv"
    series.to_csv(path)
    options = ["--flow", name] if name not in (None, "flow") and index_name else []
    done = subprocess.run([program, "gage", str(path), "--format", "jsonl", *options], capture_output=True)
    assert done.returncode == 0, done.stderr
    row = json.loads(done.stdout)
    result = q7est.at_site(series)
    assert row["missing_days"] == 18
    assert row["q7_10"] == result["Q(7,10)"].value
    assert row["q7_2_hi"] == result["Q(7,2)"].upper
    back = q7est.read_record(path, flow=name if options else "")
    assert q7est.at_site(back)["Q(7,2)"].value == row["q7_2"]


def test_exact_limits_against_scipy_nct():
    # K_L,U = t'(0.05 | 0.95; N - 1, K*sqrt(N))/sqrt(N), the noncentral t itself.
    for n in (10, 20, 80):
        for k in np.linspace(-2.33, 0.0, 8):
            lower, upper = _gage_core.confidence_factors(k, n)
            delta = k * math.sqrt(n)
            assert lower == pytest.approx(stats.nct.ppf(0.05, n - 1, delta) / math.sqrt(n), rel=1e-10), (n, k)
            assert upper == pytest.approx(stats.nct.ppf(0.95, n - 1, delta) / math.sqrt(n), rel=1e-10), (n, k)
    z = stats.norm.ppf(0.95)
    a, b = 1 - z * z / 18, -z * z / 10
    assert _gage_core.confidence_factors(0.0, 10, "approximate")[1] == pytest.approx(math.sqrt(-a * b) / a)
    with pytest.raises(ValueError, match="limits"):
        _gage_core.confidence_factors(0.0, 10, "exakt")


def test_limits_option_equals_the_program(program):
    series = _example_series()
    for limits in ("exact", "approximate"):
        row = _program_row(program, "--limits", limits)
        result = q7est.at_site(series, limits=limits)
        assert result.limits == limits
        assert result["Q(7,10)"].lower == row["q7_10_lo"] and result["Q(7,2)"].upper == row["q7_2_hi"]


def _symmetric_minima():
    return [10 ** (1 + d) for d in (-0.45, -0.35, -0.25, -0.15, -0.05, 0.05, 0.15, 0.25, 0.35, 0.45)]


def test_at_site_minima_by_hand():
    # Log10 minima symmetric about 1: mean 1, sd sqrt(0.825/9), skew 0; Q(7,10)
    # 10**(1 + z(0.1)*sd), limits from the noncentral t; ten years warn.
    minima = _symmetric_minima()
    result = q7est.at_site_minima(range(2001, 2011), minima)
    sd = math.sqrt(0.825 / 9)
    k = stats.norm.ppf(0.1)
    assert result.fitted and result.years == 10 and result.mean == pytest.approx(1.0, abs=1e-15)
    assert result.sd == pytest.approx(sd, rel=1e-14)
    assert result["Q(7,10)"].value == pytest.approx(10 ** (1 + k * sd), rel=1e-13)
    lower = 10 ** (1 + stats.nct.ppf(0.05, 9, k * math.sqrt(10)) / math.sqrt(10) * sd)
    assert result["Q(7,10)"].lower == pytest.approx(lower, rel=1e-10)
    assert len(result.warnings) == 1 and result.warnings[0].startswith("short record: 10 years counted")
    assert result.note == result.warnings[0]
    assert list(result.minima.index) == list(range(2001, 2011))
    # Two zero years: Q(7,10) is 0, its limits NaN, the note says why.
    dry = q7est.at_site_minima(range(1999, 2011), [0.0, 0.0] + minima)
    assert dry.zero_years == 2 and dry["Q(7,10)"].zero and dry["Q(7,10)"].value == 0
    assert math.isnan(dry["Q(7,10)"].lower) and math.isnan(dry["Q(7,10)"].upper)
    assert "and a zero has no confidence limits" in dry.note


def test_at_site_minima_equals_the_program(program, tmp_path):
    table = tmp_path / "minima.csv"
    minima = [0.0] + _symmetric_minima() + [12.5, 3.25]
    table.write_text("year,minimum\n" + "".join(f"{1990 + i},{m!r}\n" for i, m in enumerate(minima)))
    done = subprocess.run([program, "gage", "--minima", str(table), "--format", "jsonl", "--region", "3",
                           "--area", "100", "--slope", "10"], capture_output=True, check=True)
    row = json.loads(done.stdout)
    result = q7est.at_site_minima(range(1990, 1990 + len(minima)), minima, region=3, area=100, slope=10)
    assert row["missing_days"] is None and row["years"] == result.years == 13
    assert (row["mean"], row["sd"], row["skew"]) == (result.mean, result.sd, result.skew)
    for key, label in (("q7_2", "Q(7,2)"), ("q7_10", "Q(7,10)")):
        s = result[label]
        assert (s.value, s.lower, s.upper, s.weighted) == (row[key], row[key + "_lo"], row[key + "_hi"], row[key + "_w"])
    assert result.note == row["note"]


@pytest.mark.parametrize(
    "years, minima, message",
    [
        ([2001, 2001], [1.0, 2.0], "years[1] (2001) is not after the year before it"),
        ([2001, 2002], [1.0, -2.0], "minima[1] (2002) is not a flow of 0 or above"),
        ([2001, 2002], [1.0, None], "minima[1] (2002) is not a flow of 0 or above"),
        ([2001], [1.0, 2.0], "years and minima must be of one length"),
    ],
)
def test_at_site_minima_refused(years, minima, message):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        q7est.at_site_minima(years, minima)


def test_flagged_years_and_windows():
    # Two climatic years; 2002 has a day without a flow in June, counted
    # with allow_missing=1 and flagged; a drought at the turn of the year
    # (03-29 .. 04-04 at 2) sets 2002 by default and not within the year.
    index = pd.date_range("2000-04-01", "2002-03-31", freq="D")
    flows = pd.Series(50.0, index=index)
    flows["2001-06-01"] = np.nan
    flows["2001-03-29":"2001-04-04"] = 2.0
    table = q7est.annual_minima(flows, allow_missing=1)
    assert list(table["flagged"]) == [False, True]
    assert table.loc[2002, "minimum"] == pytest.approx(2.0, rel=1e-15)
    inside = q7est.annual_minima(flows, allow_missing=1, window="within-year")
    assert inside.loc[2002, "minimum"] == pytest.approx((4 * 2.0 + 3 * 50.0) / 7, rel=1e-15)
    assert inside.loc[2002, "end_date"] == pd.Timestamp("2001-04-07")
    with pytest.raises(ValueError, match="window"):
        q7est.annual_minima(flows, window="calendar")


def test_grubbs_beck_critical_values():
    # The published table's 10 percent values.
    for n, k in ((10, 2.036), (20, 2.385), (100, 3.017)):
        assert _gage_core.grubbs_beck_k(n) == pytest.approx(k, abs=5e-4)
