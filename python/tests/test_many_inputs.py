"""estimate_many and estimate_frame: text cells, one value for every site,
a Series' index, the threads, an interrupt, and what is refused."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pandas as pd
import pytest

import q7est
from conftest import RESULTS, SHARE_HEADER, bits, run_batch, write_sites
from test_sites import many_sites

# A messy sheet: the rows as a spreadsheet exports them, text where a number
# belongs, blanks around numbers, numbers written in other ways.
MESSY_ROWS = [
    ("A", "3", "100", "10", "", "", "", ""),
    ("B", "3", "12 sq mi", "10", "", "", "", ""),
    ("C", "3", " 100 ", "10", "", "", "", ""),
    ("D", "1", "100", "10", "56 in", "", "", ""),
    ("E", "2", "1e2", "10", "60", "", "", ""),
    ("F", "two", "100", "10", "60", "", "", ""),
    ("G", "3.0", "100", "ten", "", "", "", ""),
    ("H", "", "100", "10", "56", "60", "", "forty"),
    ("I", "", "100", "10", "56", "60", "", "40"),
    ("J", "3", "900", "10", "", "", "", ""),
    ("K", "1", "", "10", "56", "", "", ""),
    ("L", "3", "+2.5e2", "1,5", "", "", "", ""),
]


@pytest.fixture(scope="module")
def messy(program, tmp_path_factory):
    path = tmp_path_factory.mktemp("messy") / "messy.csv"
    write_sites(path, MESSY_ROWS, header=SHARE_HEADER)
    # Read as pandas reads a sheet: the columns with text become object
    # columns of str, the others numbers; empty cells NaN.
    frame = pd.read_csv(path, dtype={"site_id": str})
    return path, frame, run_batch(program, path)


def assert_same_as_batch(results, batch):
    for column in RESULTS:
        assert list(bits(np.asarray(results[column]))) == list(bits(batch[column])), column
    assert list(results["status"]) == batch["status"]
    assert list(results["note"]) == batch["note"]


def test_a_messy_sheet_is_refused_row_by_row_as_the_batch_refuses_it(messy):
    _, frame, batch = messy
    assert frame["area"].dtype == object and frame["pct_region3"].dtype == object
    assert 'area "12 sq mi" is not a number' in batch["status"]
    assert batch["status"].count("ok") >= 4
    assert_same_as_batch(q7est.estimate_frame(frame), batch)
    columns = [frame[name] for name in ("region", "area", "slope", "precip")]
    shares = {name: frame[name] for name in ("pct_region1", "pct_region2", "pct_region3")}
    assert_same_as_batch(q7est.estimate_many(*columns, **shares), batch)


def test_text_cells_among_numbers_and_in_numpy_text_arrays(messy):
    path, _, batch = messy
    rows = [dict(zip(SHARE_HEADER, row)) for row in MESSY_ROWS]

    def cell(text):
        # A cell that reads as a plain number becomes one; the rest stay text.
        try:
            return float(text) if text.strip() == text else text
        except ValueError:
            return text if text else None

    columns = {name: [cell(row[name]) for row in rows] for name in SHARE_HEADER[1:]}
    assert_same_as_batch(q7est.estimate_many(**columns), batch)
    texts = {name: np.array([row[name] for row in rows]) for name in SHARE_HEADER[1:]}
    assert texts["area"].dtype.kind == "U"
    assert_same_as_batch(q7est.estimate_many(**texts), batch)


def test_the_statuses_of_estimate_frame_are_categorical(messy):
    _, frame, batch = messy
    out = q7est.estimate_frame(frame)
    for column in ("status", "note"):
        assert isinstance(out[column].dtype, pd.CategoricalDtype)
        assert len(out[column].cat.categories) == len(set(out[column]))
    assert "ok" in out["status"].cat.categories


def test_one_value_is_taken_for_every_site():
    areas = np.array([100, 900, 5, 250.5])
    expected = q7est.estimate_many([3, 3, 3, 3], areas, [10, 10, 10, 10], [np.nan] * 4)
    for arguments in [(3, areas, 10), (np.int64(3), list(areas), np.float32(10), None),
                      ([3, 3, 3, 3], areas, 10.0, np.nan)]:
        results = q7est.estimate_many(*arguments)
        for column in RESULTS:
            assert list(bits(results[column])) == list(bits(expected[column])), column
        assert list(results["status"]) == list(expected["status"])
    across = q7est.estimate_many(None, [100, 100], 10, 56, pct_region1=60, pct_region3=[40, 30])
    assert list(across["status"]) == [
        "ok", "pct_region1 to pct_region3 add up to 90, not 100"]
    assert across["q72"][0] == q7est.estimate(None, 100, 10, 56, pct_region1=60,
                                              pct_region3=40).q72
    one = q7est.estimate_many(3, 100, 10)
    assert len(one["q72"]) == 1 and one["q72"][0] == q7est.estimate(3, 100, 10).q72
    text = q7est.estimate_many(3, [100, 100], "12 sq mi")
    assert list(text["status"]) == ['slope "12 sq mi" is not a number'] * 2


def test_a_series_keeps_its_index():
    index = pd.Index(["KL-7", "03-BIG", "X"], name="site_id")
    results = q7est.estimate_many(pd.Series([3, 3, 1], index=index), 100,
                                  pd.Series([10.0, 22.0, 10.0], index=index), [np.nan, 1, 56])
    assert list(results) == [*RESULTS, "status", "note", "p_zero"]
    for name, column in results.items():
        assert isinstance(column, pd.Series) and column.index.equals(index), name
    assert results["q72"].dtype == np.float32
    assert results["status"]["03-BIG"] == "slope 22 is out of range: region 3 takes 3.8 to 21.9"
    assert results["q72"]["KL-7"] == q7est.estimate(3, 100, 10).q72
    assert results["p_zero"]["X"] == q7est.estimate(1, 100, 10, 56).p_zero


def generated():
    yield 3


ARGUMENT_ERRORS = [
    ((generated(), [100], [10]), {}, TypeError,
     "region is a generator, which can be read only once and has no length; estimate_many "
     "takes a number or an array-like of numbers (a list, a NumPy array, a pandas Series): "
     "pass list(region) instead"),
    (([3], map(float, [100]), [10]), {}, TypeError, "area is a map, which can be read only once"),
    (([3], [100], {10}), {}, TypeError, "slope is a set, which has no order"),
    ((pd.Series([3], index=[1]), [100], pd.Series([10], index=[2])), {}, ValueError,
     "the Series slope and region have different indexes; estimate_many pairs sites by "
     "position: align them first (for example slope.reindex(region.index))"),
    (([3], [100], [10]), {"threads": 1.5}, TypeError,
     "threads must be a whole number of at least 1 or None, not float 1.5"),
    (([3], [100], [10]), {"threads": 0}, ValueError,
     "threads must be at least 1 (None: every core), not 0"),
    ((3.5, [100], [10]), {}, ValueError,
     "region must hold whole numbers (1, 2 or 3), but region is 3.5"),
    (([3], [[100]], [10]), {}, ValueError, "area must be one-dimensional, not of shape (1, 1)"),
]


@pytest.mark.parametrize("arguments, keywords, error, words", ARGUMENT_ERRORS)
def test_wrong_arguments_say_what_was_given_and_what_is_expected(arguments, keywords, error,
                                                                 words):
    with pytest.raises(error) as raised:
        q7est.estimate_many(*arguments, **keywords)
    assert words in str(raised.value)


def test_version_is_the_program_s(program):
    done = subprocess.run([program, "--version"], capture_output=True, text=True, check=True)
    assert done.stdout == f"q7est {q7est.__version__}\n"


def sites_of_every_kind(count, seed):
    """Sites over and beyond the ranges, a tenth of them basins across
    regions with shares of many values, so that notes differ."""
    region, area, slope, precip = many_sites(count, seed)
    rng = np.random.default_rng(seed)
    across = rng.random(count) < 0.1
    region[across] = np.nan
    share1 = np.where(across, np.round(rng.uniform(0, 100, count), 1), np.nan)
    share3 = np.where(across, 100 - share1, np.nan)
    share3[rng.random(count) < 0.01] = 7  # do not add up
    return (region, area, slope, precip), {"pct_region1": share1, "pct_region3": share3}


def assert_identical(results, expected):
    for column in RESULTS:
        assert np.array_equal(bits(results[column]), bits(expected[column])), column
    assert np.array_equal(results["p_zero"], expected["p_zero"], equal_nan=True)
    for column in ("status", "note"):
        assert np.array_equal(results[column], expected[column]), column


@pytest.mark.parametrize("extrapolate", [False, True])
def test_every_number_of_threads_gives_the_same_results(extrapolate):
    # Several runs of sites (the unit shared among threads) and a part run,
    # and a small input that stays on the calling thread.
    large = 3 * q7est._core.RUN_SITES + 1234
    for count in (large, 1000):
        sites, shares = sites_of_every_kind(count, seed=count)
        expected = q7est.estimate_many(*sites, **shares, extrapolate=extrapolate, threads=1)
        statuses = set(expected["status"])
        assert {"ok", "region must be 1, 2 or 3, not \"4\""} <= statuses
        assert len(set(expected["note"])) > 10
        for threads in (2, 3, 7, None):
            results = q7est.estimate_many(*sites, **shares, extrapolate=extrapolate,
                                          threads=threads)
            assert_identical(results, expected)
        frame = pd.DataFrame(dict(zip(("region", "area", "slope", "precip"), sites)))
        frame = frame.assign(**shares)
        for threads in (1, 4):
            out = q7est.estimate_frame(frame, extrapolate=extrapolate, threads=threads)
            assert_identical({name: out[name].to_numpy(dtype=object) if name in ("status", "note")
                              else out[name].to_numpy() for name in expected}, expected)


# The child starts a call that takes seconds and says when; the parent
# interrupts it a moment later. One value for every site: no input arrays.
INTERRUPTED = textwrap.dedent(
    """
    import sys, time
    import numpy
    import q7est
    count, threads = int(sys.argv[1]), int(sys.argv[2])
    q7est.estimate_many(3, [100.0] * 10, 10)
    print("calling", flush=True)
    try:
        q7est.estimate_many(3, numpy.full(count, 100.0), 10, threads=threads)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), flush=True)
    else:
        print("finished", time.monotonic(), flush=True)
    """
)


@pytest.mark.parametrize("threads", [1, 3])
def test_an_interrupted_call_raises_keyboard_interrupt_within_a_second(threads):
    # Several seconds of work on one thread of this machine.
    count = 8_000_000
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED, str(count), str(threads)],
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline() == "calling\n"
        time.sleep(0.2)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        word, when = child.stdout.readline().split()
        assert child.wait(timeout=30) == 0
    finally:
        child.kill()
        child.wait()
    assert word == "interrupted"
    assert float(when) - sent < 1.0


def test_each_text_is_one_object_referred_to_by_its_sites():
    sites, shares = sites_of_every_kind(2 * q7est._core.RUN_SITES, seed=3)
    results = q7est.estimate_many(*sites, **shares, extrapolate=True, threads=3)
    for column in ("status", "note"):
        texts = results[column]
        distinct = {id(text): text for text in texts}
        assert len(distinct) == len(set(texts))
        sample = list(distinct.values())[:200]
        for text in sample:
            if text == "":
                continue  # the one empty str of the interpreter, shared by everyone
            # The sites, `distinct`, `sample`, `text` and the call's own argument.
            assert sys.getrefcount(text) == int((texts == text).sum()) + 4, text
