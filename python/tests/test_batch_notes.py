"""Notes, p_zero, extrapolation and shares: the package against the q7est batch."""

import json
import math
import subprocess

import numpy as np
import pytest

import q7est
from conftest import RESULTS, SHARE_HEADER, bits, run_batch, write_sites
from test_notes import ROWS, double_bits, estimate_row, fields_row, many_rows

NAMES = list(ROWS)


@pytest.fixture(scope="module")
def rows_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("notes") / "rows.csv"
    write_sites(path, [(name, *ROWS[name]) for name in NAMES], SHARE_HEADER)
    return path


@pytest.fixture(scope="module", params=[False, True], ids=["plain", "extrapolating"])
def batch(request, program, rows_file):
    extrapolate = request.param
    return extrapolate, run_batch(program, rows_file, *(["--extrapolate"] if extrapolate else []))


def test_the_rows_hold_every_kind_of_outcome(batch):
    extrapolate, rows = batch
    assert rows["status"].count("ok") == 15
    # Eight rows outside a range, a row at area 400 in region 1, a basin whose
    # region 1 is at area 400.
    assert rows["status"].count("extrapolated") == (10 if extrapolate else 0)
    for words in ("is zero", "not applicable", "weighted", "extrapolated"):
        assert any(words in note for note in rows["note"]) == (
            extrapolate or words != "extrapolated"), words
    assert "" in rows["note"]


@pytest.mark.parametrize("number", range(len(NAMES)), ids=NAMES)
def test_estimate_is_the_batch(number, batch):
    extrapolate, rows = batch
    name = NAMES[number]
    for site in (estimate_row(ROWS[name], extrapolate), fields_row(ROWS[name], extrapolate)):
        assert site.status == rows["status"][number]
        assert site.note == rows["note"][number]
        assert double_bits(site.p_zero) == double_bits(rows["p_zero"][number])
        for column in RESULTS:
            assert bits(getattr(site, column)) == bits(rows[column][number]), column


def test_estimate_many_is_the_batch(batch):
    extrapolate, rows = batch
    results = many_rows(NAMES, extrapolate)
    for column in RESULTS:
        assert list(bits(results[column])) == list(bits(rows[column])), column
    assert list(results["status"]) == rows["status"]
    assert list(results["note"]) == rows["note"]
    assert [double_bits(p) for p in results["p_zero"]] == [double_bits(p) for p in rows["p_zero"]]


def test_all_in_region_3_is_plain_region_3_in_the_batch(batch):
    _, rows = batch
    plain = NAMES.index("plain 3")
    for name in ("all in 3", "all in 3, zeros", "all in 3, half"):
        number = NAMES.index(name)
        for column in RESULTS:
            assert bits(rows[column][number]) == bits(rows[column][plain]), (name, column)


def test_json_lines_hold_the_same_note_and_p_zero(program, rows_file):
    done = subprocess.run([program, "batch", "--extrapolate", "--format", "jsonl",
                           str(rows_file)], capture_output=True, check=True)
    lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
    results = many_rows(NAMES, extrapolate=True)
    assert [line["note"] for line in lines] == list(results["note"])
    for line, p in zip(lines, results["p_zero"]):
        # Python's json reads a number as the nearest double.
        assert (line["p_zero"] is None) == math.isnan(p)
        assert line["p_zero"] is None or line["p_zero"] == p
