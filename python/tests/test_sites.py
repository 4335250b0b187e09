"""estimate and estimate_many against the q7est batch on the same sites."""

import math

import numpy as np
import pandas as pd
import pytest

import q7est
from conftest import (RESULTS, bits, nan_if_none, number_or_none, region_or_none, run_batch,
                      write_sites)

# (region, area, slope, precip) as the texts of a batch row; "" is a value not
# given (None in Python).
SITES = [
    # Region 1: inside, at the ends of the ranges, the zero-flow rule.
    ("1", "100", "10", "56"),
    ("1", "360", "25.9", "60"),
    ("1", "5.27", "3.7", "52"),
    ("1", "50", "20", "58.5"),
    # Region 1 refusals: each characteristic below and above, 99, empty.
    ("1", "5.26", "10", "56"),
    ("1", "360.1", "10", "56"),
    ("1", "100", "3.6", "56"),
    ("1", "100", "26", "56"),
    ("1", "100", "99", "56"),
    ("1", "100", "10", "51.9"),
    ("1", "100", "10", "61"),
    ("1", "100", "10", ""),
    ("1", "", "10", "56"),
    ("1", "0", "0", "0"),
    # Region 2: inside, the ends, slope 99 for "not applicable".
    ("2", "100", "10", "60"),
    ("2", "2.08", "2.2", "52"),
    ("2", "423", "47.8", "72"),
    ("2", "10", "99", "55"),
    ("2", "300", "99", "70"),
    # Region 2 refusals.
    ("2", "2.07", "10", "60"),
    ("2", "424", "10", "60"),
    ("2", "100", "2.1", "60"),
    ("2", "100", "47.9", "60"),
    ("2", "100", "98", "60"),
    ("2", "100", "-99", "60"),
    ("2", "100", "10", "51.9"),
    ("2", "100", "10", "72.1"),
    ("2", "50", "5", ""),
    ("2", "1", "1", "1"),
    # Region 3: inside, the ends, precip not given or given (not read).
    ("3", "100", "10", ""),
    ("3", "3.7", "3.8", ""),
    ("3", "510", "21.9", ""),
    ("3", "250", "12.5", "60"),
    # Region 3 refusals.
    ("3", "3.6", "10", ""),
    ("3", "511", "10", ""),
    ("3", "900", "10", ""),
    ("3", "100", "3.7", ""),
    ("3", "100", "22", ""),
    ("3", "100", "99", ""),
    ("3", "-100", "10", ""),
    ("3", "0", "30", ""),
    ("3", "", "", ""),
    # Regions that are none.
    ("0", "100", "10", "60"),
    ("4", "100", "10", "60"),
    ("99", "100", "10", "60"),
    ("-1", "100", "10", "60"),
    ("", "100", "10", "60"),
]


@pytest.fixture(scope="module")
def batch_of_sites(program, tmp_path_factory):
    path = tmp_path_factory.mktemp("sites") / "sites.csv"
    write_sites(path, [(f"S{number}", *site) for number, site in enumerate(SITES)])
    return run_batch(program, path)


def test_the_table_holds_every_kind_of_site(batch_of_sites):
    statuses = batch_of_sites["status"]
    assert statuses.count("ok") == 13
    for words in ("is out of range", "is empty", "region must be 1, 2 or 3", "; "):
        assert any(words in status for status in statuses), words


@pytest.mark.parametrize("number", range(len(SITES)))
def test_estimate_is_the_batch(number, batch_of_sites):
    region, area, slope, precip = SITES[number]
    site = q7est.estimate(region_or_none(region), number_or_none(area), number_or_none(slope),
                          number_or_none(precip))
    assert site.status == batch_of_sites["status"][number]
    assert site.ok == (site.status == "ok")
    for column in RESULTS:
        value = getattr(site, column)
        assert type(value) is float
        # A Python float holding a 32-bit value exactly.
        assert math.isnan(value) or float(np.float32(value)) == value
        assert bits(value) == bits(batch_of_sites[column][number]), column


def test_estimate_many_is_the_batch(batch_of_sites):
    columns = list(zip(*SITES))
    results = q7est.estimate_many(
        [nan_if_none(region_or_none(text)) for text in columns[0]],
        *([nan_if_none(number_or_none(text)) for text in column] for column in columns[1:]),
    )
    assert list(results) == [*RESULTS, "status", "note", "p_zero"]
    for column in RESULTS:
        assert results[column].dtype == np.float32
        assert list(bits(results[column])) == list(bits(batch_of_sites[column])), column
    assert list(results["status"]) == batch_of_sites["status"]


def test_worked_examples():
    # The core's worked examples, to the four figures they are given in.
    cases = [
        ((3, 100, 10), (9.185, 3.351, 23.28, 4.722, 0.9838, 19.80)),
        ((2, 100, 10, 60), (17.91, 5.092, 59.41, 15.71, 4.389, 52.99)),
        ((1, 100, 10, 56), (0.91, 0.2141, 3.868, 0.0, 0.0, 0.0)),
    ]
    for arguments, figures in cases:
        site = q7est.estimate(*arguments)
        assert site.status == "ok"
        for value, figure in zip(site[:6], figures):
            assert value == pytest.approx(figure, rel=6e-4, abs=0), arguments


REFUSALS = [
    # A region that is a number but names none is refused in the status.
    ((4, 100, 10), 'region must be 1, 2 or 3, not "4"'),
    ((4.0, 100, 10), 'region must be 1, 2 or 3, not "4"'),
    ((np.int8(0), 100, 10), 'region must be 1, 2 or 3, not "0"'),
    ((None, 100, 10), "region must be 1, 2 or 3, not empty"),
    ((math.nan, 100, 10), "region must be 1, 2 or 3, not empty"),
    ((2, 100, 10), "precip is empty, region 2 needs it"),
    ((2, 100, 10, math.nan), "precip is empty, region 2 needs it"),
    ((3, None, 10), "area is empty, region 3 needs it"),
    ((3, 10**400, 10), "area inf is out of range: region 3 takes 3.7 to 510"),
]


@pytest.mark.parametrize("arguments, status", REFUSALS)
def test_refused_sites_do_not_raise(arguments, status):
    site = q7est.estimate(*arguments)
    assert site.status == status
    assert all(math.isnan(value) for value in site[:6])


ERRORS = [
    (("3", 100, 10), TypeError, "region must be a whole number"),
    ((b"3", 100, 10), TypeError, "region must be a whole number"),
    ((True, 100, 10), TypeError, "region must be a whole number"),
    ((4.5, 100, 10), ValueError, "region must be a whole number (1, 2 or 3), not 4.5"),
    ((math.inf, 100, 10), ValueError, "region must be a whole number"),
    ((2**60, 100, 10), ValueError, "region must be a whole number (1, 2 or 3), not 1152921504606846976"),
    ((1e300, 100, 10), ValueError, "region must be a whole number"),
    ((3, "100", 10), TypeError, "area must be a number or None, not str '100'"),
    ((3, 100, [10]), TypeError, "slope must be a number or None, not list"),
    ((1, 100, 10, "56"), TypeError, "precip must be a number or None"),
    ((3, 100j, 10), TypeError, "area must be a number"),
]


@pytest.mark.parametrize("arguments, error, words", ERRORS)
def test_wrong_arguments_raise(arguments, error, words):
    with pytest.raises(error) as raised:
        q7est.estimate(*arguments)
    assert words in str(raised.value)


def many_sites(count, seed):
    """Sites over and beyond the ranges: regions 0 to 4, slope 99 now and then,
    precip missing now and then, as float32 values written in few digits."""
    rng = np.random.default_rng(seed)
    region = rng.choice([1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 4], size=count).astype(np.float64)
    area = np.round(rng.uniform(1, 600, count), 2).astype(np.float32)
    slope = np.round(rng.uniform(2, 50, count), 1).astype(np.float32)
    slope[rng.random(count) < 0.05] = 99
    precip = np.round(rng.uniform(48, 74, count), 1).astype(np.float32)
    precip[rng.random(count) < 0.05] = np.nan
    return region, area, slope, precip


def text_of(value):
    return "" if np.isnan(value) else np.format_float_positional(value, unique=True, trim="-")


@pytest.fixture(scope="module")
def hundred_thousand(program, tmp_path_factory):
    sites = many_sites(100_000, seed=7)
    path = tmp_path_factory.mktemp("many") / "sites.csv"
    write_sites(path, ([f"S{number}", f"{int(sites[0][number])}"]
                       + [text_of(column[number]) for column in sites[1:]]
                       for number in range(len(sites[0]))))
    return sites, q7est.estimate_many(*sites), run_batch(program, path)


def test_estimate_many_on_100000_sites_is_the_batch(hundred_thousand):
    _, results, batch = hundred_thousand
    statuses = list(results["status"])
    assert statuses == batch["status"]
    assert 0.2 < statuses.count("ok") / len(statuses) < 0.8
    for column in RESULTS:
        assert np.array_equal(bits(results[column]), bits(batch[column])), column


def test_estimate_many_is_estimate_site_by_site(hundred_thousand):
    sites, results, _ = hundred_thousand
    sample = np.random.default_rng(11).choice(len(sites[0]), size=3000, replace=False)
    for number in sample:
        site = q7est.estimate(*(column[number] for column in sites))
        assert site.status == results["status"][number]
        for column in RESULTS:
            assert bits(getattr(site, column)) == bits(results[column][number]), (number, column)


def test_estimate_many_takes_array_likes():
    expected = q7est.estimate_many(np.array([3.0, 2.0]), np.array([100.0, 100.0]),
                                   np.array([10.0, 99.0]), np.array([np.nan, 60.0]))
    inputs = [
        ([3, 2], [100, 100], [10, 99], [None, 60]),
        (np.array([3, 2], dtype=np.int64), np.array([100, 100], dtype=np.int32),
         np.array([10, 99], dtype=np.uint8), np.array([np.nan, 60], dtype=np.float32)),
        (pd.Series([3, 2], index=[7, 5]), pd.Series([100.0, 100.0], index=[7, 5]),
         pd.Series([10, 99], index=[7, 5]), pd.Series([None, 60], dtype="Float64", index=[7, 5])),
        (pd.Series([3, 2], dtype="Int64"), (100, 100), [10.0, 99.0], [math.nan, 60.0]),
    ]
    for arguments in inputs:
        results = q7est.estimate_many(*arguments)
        for column in RESULTS:
            assert np.array_equal(bits(results[column]), bits(expected[column])), column
        assert list(results["status"]) == ["ok", "ok"]


def test_values_beyond_32_bits_are_out_of_range(recwarn):
    results = q7est.estimate_many([3, 3], [1e300, -1e300], [10, 10])
    assert list(results["status"]) == [
        "area inf is out of range: region 3 takes 3.7 to 510",
        "area -inf is out of range: region 3 takes 3.7 to 510",
    ]
    assert q7est.estimate(3, 1e300, 10).status == results["status"][0]
    assert len(recwarn) == 0


def test_estimate_many_without_precip_and_with_no_sites():
    results = q7est.estimate_many([3, 1], [100, 100], [10, 10])
    assert list(results["status"]) == ["ok", "precip is empty, region 1 needs it"]
    empty = q7est.estimate_many([], [], [], [])
    assert all(len(empty[column]) == 0 for column in empty)
    assert empty["status"].dtype == object


MANY_ERRORS = [
    (([3, 3], [100], [10, 10]), ValueError, "area has 1 values, region has 2"),
    (([3], [100], [10, 10]), ValueError, "slope has 2 values, region has 1"),
    (([3], [100], [10], [1, 2]), ValueError, "precip has 2 values, region has 1"),
    (([3, 4.5], [1, 1], [1, 1]), ValueError, "region[1] is 4.5"),
    (([3, 1e300], [1, 1], [1, 1]), ValueError, "region[1] is 1e+300"),
    (([np.inf, 3], [1, 1], [1, 1]), ValueError, "region[0] is inf"),
    (([[3]], [100], [10]), ValueError, "region must be one-dimensional"),
    (([3], [100], np.array([b"10"])), TypeError, "slope must hold numbers"),
    (([3], [100], [True]), TypeError, "slope must hold numbers, not values of dtype bool"),
    (([3, 3], [100, 100], [10, object()]), TypeError, "slope must hold numbers, but slope[1] is object"),
    (([3], [100], None), TypeError, "slope must be an array-like of numbers, not None"),
]


@pytest.mark.parametrize("arguments, error, words", MANY_ERRORS)
def test_estimate_many_refuses_wrong_arrays(arguments, error, words):
    with pytest.raises(error) as raised:
        q7est.estimate_many(*arguments)
    assert words in str(raised.value)
