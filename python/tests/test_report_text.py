"""report_text: the dialogue's one-decimal text of a result, from the batch's digits."""

import io
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import q7est

from conftest import float32_of

# Each 32-bit value with the text the report's fixed field shows for it: the
# stored value decides (0.05 is stored slightly above), a tie of a binary
# fraction follows the report's own rule (42.25 rounds up, 0.25 down), and
# beyond 9 significant digits the report shows zeros.
CASES = [
    ("0", "0.0"), ("-0.04", "0.0"), ("-0.06", "-0.1"), ("0.04", "0.0"), ("0.05", "0.1"),
    ("0.15", "0.2"), ("0.65", "0.6"), ("1.05", "1.0"), ("17.35", "17.4"),
    ("0.25", "0.2"), ("0.75", "0.8"), ("1.25", "1.2"), ("42.25", "42.3"),
    ("1234.56", "1234.6"), ("100.95", "100.9"), ("123456789", "123456792.0"),
    ("1000000000000", "999999996000.0"),
]


@pytest.mark.parametrize("typed, shown", CASES)
def test_each_value(typed, shown):
    assert q7est.report_text(float32_of(typed)) == shown
    # The batch's text read as a double stands for the same 32-bit value.
    assert q7est.report_text(float(typed)) == shown


def test_not_estimated_is_empty_and_a_series_keeps_its_index():
    values = pd.Series([9.185227, math.nan, 100.95], index=["a", "b", "c"], name="q72")
    texts = q7est.report_text(values)
    assert texts.index.tolist() == ["a", "b", "c"]
    assert texts.tolist() == ["9.2", "", "100.9"]
    assert q7est.report_text(np.array([[0.25, 42.25]])).tolist() == [["0.2", "42.3"]]


def dialogue_report(program, region, area, slope, precip):
    """The report lines Q(7,2) and Q(7,10) of one dialogue site: their three fields."""
    answers = ["S", str(region), area, slope] + ([precip] if region != 3 else []) + [""]
    done = subprocess.run([program], input="\n".join(answers) + "\n", capture_output=True, text=True, check=True)
    rows = {}
    for line in done.stdout.splitlines():
        if line.startswith(("Q(7,2) ", "Q(7,10) ")):
            name, *fields = line.split()
            rows[name] = fields
    return rows


def test_the_batch_digits_give_the_dialogue_report(program):
    sites = [(3, "100", "10", ""), (1, "360", "25.9", "60"), (2, "100", "10", "60"), (3, "3.7", "3.8", ""),
             (2, "423", "47.8", "72"), (1, "100", "10", "56")]
    table = "site_id,region,area,slope,precip\n" + "".join(f"S,{r},{a},{s},{p}\n" for r, a, s, p in sites)
    done = subprocess.run([program, "batch"], input=table, capture_output=True, text=True, check=True)
    # The recipe the README gives: read the results, then report_text.
    results = pd.read_csv(io.StringIO(done.stdout))
    for row, (region, area, slope, precip) in zip(results.itertuples(), sites):
        want = dialogue_report(program, region, area, slope, precip)
        assert [q7est.report_text(v) for v in (row.q72, row.q72_lo, row.q72_hi)] == want["Q(7,2)"]
        assert [q7est.report_text(v) for v in (row.q710, row.q710_lo, row.q710_hi)] == want["Q(7,10)"]
