"""Records as they are downloaded, from Python: the published tab-separated
daily file read as `q7est gage` reads it with the same result, qualifiers
counted and left out, and flows given as text read by the same rules."""

import json
import math
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest

import q7est

PUBLISHED = pathlib.Path(__file__).resolve().parents[2] / "examples" / "gage_published.txt"
CALENDAR = {"days": 1, "year_start": "01-01", "min_years": 3}
CALENDAR_OPTIONS = ["--days", "1", "--year-start", "01-01", "--min-years", "3"]


def _program_row(program, *options):
    done = subprocess.run([program, "gage", str(PUBLISHED), "--format", "jsonl", *CALENDAR_OPTIONS, *options],
                          capture_output=True, check=True)
    return json.loads(done.stdout)


def test_published_file_as_the_program_reads_it(program):
    series = q7est.read_record(PUBLISHED)
    table = q7est.annual_minima(series, days=1, year_start="01-01")
    # By hand (examples/make_published_record.py): 2002's least day 8 from
    # August 1, 2003's 6.5 on November 20; 2001 lacks its three Ice days.
    assert list(table.index) == [2001, 2002, 2003, 2004]
    assert list(table["counted"]) == [False, True, True, False]
    assert table.loc[2002, "minimum"] == 8.0
    assert table.loc[2002, "end_date"] == pd.Timestamp("2002-08-01")
    assert table.loc[2003, "minimum"] == 6.5
    assert list(table["provisional"]) == [0, 0, 92, 89]
    assert list(table["estimated"]) == [0, 4, 1, 0]
    assert list(table["ice"]) == [3, 0, 0, 0]
    assert list(table["missing_days"]) == [3, 0, 0, 277]  # 2004: 275 days after March 31, 2 not listed

    row = _program_row(program)
    result = q7est.at_site(series, **CALENDAR)
    assert (row["years"], row["left_out"]) == (result.years, len(table) - result.years)
    assert (row["provisional_days"], row["estimated_days"], row["ice_days"]) == (
        table["provisional"].sum(), table["estimated"].sum(), table["ice"].sum())
    assert row["status"] == result.refusal == "only 2 years have a nonzero minimum; the fit needs 3"


def test_excluded_qualifiers_as_the_program_leaves_them_out(program):
    series = q7est.read_record(PUBLISHED)
    table = q7est.annual_minima(series, days=1, year_start="01-01", exclude_qualifiers="e,P")
    assert list(table["counted"]) == [False, False, False, False]
    assert list(table["missing_days"]) == [3, 4, 93, 277 + 89]
    row = _program_row(program, "--exclude-qualifiers", "e,P")
    assert row["years"] == 0 and row["missing_days"] == 191
    # Estimated days only, as a list: 2002 then lacks its four days.
    table = q7est.annual_minima(series, days=1, year_start="01-01", exclude_qualifiers=["e"])
    assert list(table["counted"]) == [False, False, False, False]
    assert list(table["missing_days"][:3]) == [3, 4, 1]
    with pytest.raises(ValueError, match='exclude_qualifiers: "A" is not a qualifier: P, e or i'):
        q7est.annual_minima(series, exclude_qualifiers="e,A")


def test_a_slice_keeps_its_days_qualifiers():
    series = q7est.read_record(PUBLISHED)["2003-01-01":"2003-12-31"]
    table = q7est.annual_minima(series, days=1, year_start="01-01")
    assert list(table.index) == [2003]
    assert (table.loc[2003, "provisional"], table.loc[2003, "estimated"]) == (92, 1)


def test_text_flows_are_missing_days():
    dates = pd.date_range("2001-01-01", periods=8, freq="D")
    flows = pd.Series(["1.5", "Ice", 2, None, "Eqp", "***", math.nan, " 3 "], index=dates, dtype=object)
    table = q7est.annual_minima(flows, days=1, year_start="01-01")
    assert table.loc[2001, "ice"] == 1
    # The whole year but the three flows lacks one: 365 - 3.
    assert table.loc[2001, "missing_days"] == 362
    result = q7est.at_site(flows, min_years=3)
    assert not result.fitted


@pytest.mark.parametrize("flow, thousands, message", [
    ("1,234", None, r'flows\[1\]: "1,234" has a thousands separator \(--thousands , reads such flows\)'),
    ("1.5x", None, r'flows\[1\]: "1.5x" is not a number'),
    ("1,23", ",", r'flows\[1\]: "1,23" is not a number'),
])
def test_text_flows_that_are_refused(flow, thousands, message):
    dates = pd.date_range("2001-01-01", periods=2, freq="D")
    with pytest.raises(ValueError, match=message):
        q7est.annual_minima(dates, ["1", flow], thousands=thousands)


def test_thousands_separator_when_asked(tmp_path):
    dates = pd.date_range("2001-01-01", periods=365, freq="D")
    flows = ["1,234"] * 364 + ["999"]
    table = q7est.annual_minima(dates, flows, days=1, year_start="01-01", thousands=",")
    assert table.loc[2001, "minimum"] == 999.0
    flows[0] = "1,000"
    path = tmp_path / "grouped.csv"
    path.write_text("date,flow\n" + "".join(f'{d.date()},"{f}"\n' for d, f in zip(dates, flows)))
    with pytest.raises(ValueError, match=r'grouped.csv:2: column flow: "1,000" has a thousands separator'):
        q7est.read_record(path)
    series = q7est.read_record(path, thousands=",")
    assert series.iloc[0] == 1000.0 and series.iloc[1] == 1234.0


def test_qualifiers_given_beside_the_flows():
    dates = pd.date_range("2001-01-01", periods=365, freq="D")
    flows = [10.0] * 365
    flows[100] = 2.0
    codes = ["A"] * 365
    codes[100] = "A:e"
    codes[200] = "P"
    table = q7est.annual_minima(dates, flows, days=1, year_start="01-01", qualifiers=codes)
    assert (table.loc[2001, "estimated"], table.loc[2001, "provisional"]) == (1, 1)
    assert table.loc[2001, "minimum"] == 2.0
    table = q7est.annual_minima(dates, flows, days=1, year_start="01-01", qualifiers=codes, allow_missing=1,
                                exclude_qualifiers="e")
    assert table.loc[2001, "minimum"] == 10.0
    with pytest.raises(ValueError, match="qualifiers must be as long as the flows"):
        q7est.annual_minima(dates, flows, qualifiers=codes[:3])
