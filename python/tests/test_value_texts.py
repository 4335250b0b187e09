"""The texts of values given as numbers, written only when a refusal or a
note shows them, and the arrays read in place in every type the compiled
code takes: the same statuses, notes and values as the batch and as
estimate, site by site."""

import numpy as np
import pandas as pd
import pytest

import q7est
from conftest import RESULTS, SHARE_HEADER, bits, run_batch, write_sites

N = np.nan

# (region, area, slope, precip, (pct_region1, pct_region2, pct_region3),
# extrapolate, status, note): a value's text as its 32-bit float's shortest
# decimal, worked out by hand from the ranges of the three regions.
CASES = [
    (3, 100, 10, N, None, False, "ok", ""),
    (3, 900, 10, N, None, False, "area 900 is out of range: region 3 takes 3.7 to 510", ""),
    (3, 900, 10, N, None, True, "extrapolated",
     "extrapolated: area 900 is above region 3's 510 by 390; intervals withheld"),
    (2, 2.07, 10, 60, None, False, "area 2.07 is out of range: region 2 takes 2.08 to 423", ""),
    (3, 1e-05, 10, N, None, False, "area 1e-05 is out of range: region 3 takes 3.7 to 510", ""),
    (3, 1e8, 10, N, None, False, "area 1e+08 is out of range: region 3 takes 3.7 to 510", ""),
    (3, 0.1, 10, N, None, False, "area 0.1 is out of range: region 3 takes 3.7 to 510", ""),
    (3, 100, 22.000002, N, None, False,
     "slope 22.000002 is out of range: region 3 takes 3.8 to 21.9", ""),
    (3, -100, 10, N, None, False, "area -100 is out of range: region 3 takes 3.7 to 510", ""),
    (3, 1e300, 10, N, None, False, "area inf is out of range: region 3 takes 3.7 to 510", ""),
    (3, 0, 30, N, None, False,
     "area 0 is out of range: region 3 takes 3.7 to 510; "
     "slope 30 is out of range: region 3 takes 3.8 to 21.9", ""),
    (2, 100, 98, 60, None, False,
     "slope 98 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable", ""),
    (2, 100, 99, 60, None, False, "ok",
     "Q(7,10) not estimated: slope given as 99 (not applicable)"),
    (1, 100, 10, 61, None, False, "precip 61 is out of range: region 1 takes 52 to 60", ""),
    (1, 100, 10, N, None, False, "precip is empty, region 1 needs it", ""),
    (3, 100, 10, N, None, False, "ok", ""),
    (N, 100, 10, 56, (150.5, N, N), False, "pct_region1 150.5 is above 100", ""),
    (N, 100, 10, 56, (100.1, N, -0.1), False,
     "pct_region1 100.1 is above 100; pct_region3 -0.1 is negative", ""),
    (N, 100, 10, 56, (60, N, 30), False, "pct_region1 to pct_region3 add up to 90, not 100", ""),
    (4, 100, 10, 60, None, False, 'region must be 1, 2 or 3, not "4"', ""),
]

# How a column of numbers can reach the compiled code: each is read in place.
KINDS = {
    "float64": lambda values: np.asarray(values, dtype=np.float64),
    "float32": lambda values: np.asarray(values, dtype=np.float64).astype(np.float32),
    "every other float64": lambda values: np.repeat(np.asarray(values, dtype=np.float64), 2)[::2],
    # Not this machine's byte order: made float64 first.
    "big-endian float64": lambda values: np.asarray(values, dtype=">f8"),
}


def case_arguments(cases, kind):
    """The cases as columns: the values of `kind`, the shares float64 (a
    share is read as the double it is: float32 100.1 is 100.0999984741211)."""
    columns = list(zip(*cases))
    shares = {name: np.array([N if share is None else share[i] for share in columns[4]])
              for i, name in enumerate(SHARE_HEADER[5:])}
    with np.errstate(over="ignore"):
        values = [KINDS[kind](column) for column in columns[1:4]]
    return (np.asarray(columns[0], dtype=np.float64), *values), shares


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("extrapolate", [False, True])
def test_the_texts_a_refusal_or_a_note_shows_are_the_values_given(kind, extrapolate):
    # The cases one call, in turn: each refusal follows an estimated site or
    # another refusal, so a text left over from the site before would show.
    cases = [case for case in CASES if case[5] == extrapolate]
    sites, shares = case_arguments(cases, kind)
    results = q7est.estimate_many(*sites, **shares, extrapolate=extrapolate)
    assert list(results["status"]) == [case[6] for case in cases]
    assert list(results["note"]) == [case[7] for case in cases]
    frame = pd.DataFrame(dict(zip(("region", "area", "slope", "precip"), sites)), index=range(7, 7 + len(cases)))
    out = q7est.estimate_frame(frame.assign(**shares), extrapolate=extrapolate)
    assert list(out["status"]) == [case[6] for case in cases]
    assert list(out["note"]) == [case[7] for case in cases]
    for number, case in enumerate(cases):
        share = dict(zip(SHARE_HEADER[5:], case[4] or (N, N, N)))
        one = q7est.estimate(*case[:4], **share, extrapolate=extrapolate)
        assert (one.status, one.note) == case[6:], number
        for column in RESULTS:
            assert bits(getattr(one, column)) == bits(results[column][number]), (number, column)


def generated_sites(count, seed):
    """Sites in and beyond the ranges, of every region, a tenth of them
    across regions, the values float32 of at most two decimals (whose
    shortest text is the one the batch file holds)."""
    rng = np.random.default_rng(seed)
    region = rng.choice([1.0, 2.0, 3.0, 0.0, N], p=[0.3, 0.3, 0.3, 0.02, 0.08], size=count)
    area = np.round(rng.uniform(0.5, 900, count), 2).astype(np.float32)
    slope = np.round(rng.uniform(1, 60, count), 1).astype(np.float32)
    slope[rng.random(count) < 0.05] = 99
    precip = np.round(rng.uniform(45, 80, count), 1).astype(np.float32)
    precip[rng.random(count) < 0.05] = N
    across = np.isnan(region)
    share1 = np.where(across, np.round(rng.uniform(-5, 105, count), 1), N)
    share3 = np.where(across, 100 - share1, N)
    share3[across & (rng.random(count) < 0.1)] = 7.5  # do not add up
    return (region, area, slope, precip), {"pct_region1": share1, "pct_region3": share3}


def text_of(value):
    """The shortest text of a float32 or float64 value (the shortest of its
    own type), "" for NaN."""
    return "" if np.isnan(value) else np.format_float_positional(value, unique=True, trim="-")


@pytest.fixture(scope="module")
def generated(program, tmp_path_factory):
    sites, shares = generated_sites(3 * q7est._core.RUN_SITES // 2, seed=29)
    path = tmp_path_factory.mktemp("texts") / "sites.csv"
    columns = [*sites, shares["pct_region1"], np.full(len(sites[0]), N), shares["pct_region3"]]
    write_sites(path, ([f"S{number}", *(text_of(column[number]) for column in columns)]
                       for number in range(len(sites[0]))), header=SHARE_HEADER)
    batches = {extrapolate: run_batch(program, path, *(["--extrapolate"] if extrapolate else []))
               for extrapolate in (False, True)}
    return sites, shares, batches


def assert_same_as_batch(results, batch):
    for column in RESULTS:
        assert np.array_equal(bits(np.asarray(results[column])), bits(batch[column])), column
    for column in ("status", "note"):
        assert list(results[column]) == batch[column], column
    assert np.array_equal(np.asarray(results["p_zero"]), batch["p_zero"], equal_nan=True)


@pytest.mark.parametrize("extrapolate", [False, True])
def test_estimated_refused_and_noted_sites_are_the_batch_s_in_every_type(generated, extrapolate):
    sites, shares, batches = generated
    batch = batches[extrapolate]
    statuses = set(batch["status"])
    assert "ok" in statuses and len(statuses) > 100
    notes = "\n".join(batch["note"])
    for kind in ("weighted: ", "zero-flow probability", "not applicable", *(["extrapolated: "] if extrapolate else [])):
        assert kind in notes, kind
    region, area, slope, precip = sites
    given = {
        "float32": (region, area, slope, precip),
        "float64": (region, *(column.astype(np.float64) for column in (area, slope, precip))),
        "every other site of a longer array": tuple(np.repeat(column, 2)[::2] for column in sites),
    }
    for kind, columns in given.items():
        results = q7est.estimate_many(*columns, **shares, extrapolate=extrapolate)
        assert_same_as_batch(results, batch)
    frame = pd.DataFrame(dict(zip(("region", "area", "slope", "precip"), sites))).assign(**shares)
    assert_same_as_batch(q7est.estimate_frame(frame, extrapolate=extrapolate, threads=3), batch)


WHOLE_TYPES = [np.int64, np.int32]


@pytest.mark.parametrize("whole", WHOLE_TYPES)
def test_whole_number_arrays_are_read_as_their_float_values(whole):
    region = np.array([3, 3, 1, 2, 3, 4, 2], dtype=whole)
    area = np.array([100, 900, 100, 2, 0, 100, 300], dtype=whole)
    slope = np.array([10, 10, 10, 99, 30, 10, 99], dtype=whole)
    precip = np.array([0, 0, 56, 60, 0, 60, 70], dtype=whole)
    results = q7est.estimate_many(region, area, slope, precip, extrapolate=True)
    expected = q7est.estimate_many(*(column.astype(np.float64) for column in (region, area, slope, precip)),
                                   extrapolate=True)
    assert list(results["status"])[:2] == ["ok", "extrapolated"]
    assert results["note"][3] == ("Q(7,10) not estimated: slope given as 99 (not applicable); "
                                  "extrapolated: area 2 is below region 2's 2.08 by 0.08; intervals withheld")
    assert results["status"][4] == "area 0 is out of range: region 3 takes 3.7 to 510"
    for column in RESULTS:
        assert np.array_equal(bits(results[column]), bits(expected[column])), column
    assert np.array_equal(results["p_zero"], expected["p_zero"], equal_nan=True)
    for column in ("status", "note"):
        assert list(results[column]) == list(expected[column]), column
