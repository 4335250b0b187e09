"""The batch's rules on values, through Python: a slope of 99 in region 2
gives no Q(7,10) (NaN, status ok, a note), a note where Q(7,10) exceeds
Q(7,2), and a result that is not finite is refused. The same sites as the
batch's table of input rules, compared with the batch bit for bit and with
the region tables' 4 significant figures."""

import math

import numpy as np
import pytest

import q7est
from conftest import SHARE_HEADER, bits, run_batch, write_sites

NOT_ESTIMATED = "Q(7,10) not estimated: slope given as 99 (not applicable)"
CROSS = "Q(7,10) exceeds Q(7,2): the two equations cross here"

# (site_id, region, area, slope, precip, pct_region1..3), extrapolate: the
# status and note each must have.
SITES = [
    (("02-FLAT", 2, 10, 99, 55, None, None, None), False, "ok", NOT_ESTIMATED),
    (("B99", None, 100, 99, 60, None, 50, 50), True, "extrapolated",
     "region 2's " + NOT_ESTIMATED + ", nor the basin's; weighted: 50% region 2, 50% region 3; "
     "extrapolated: slope 99 is above region 3's 21.9 by 77.1; intervals withheld"),
    (("X", 2, 200, 20, 65, None, None, None), False, "ok", CROSS),
    (("Y", 2, 100, 10, 60, None, None, None), False, "ok", ""),
    (("BIG", 3, 1e30, 10, None, None, None, None), True,
     "no finite result: Q(7,2) is inf, Q(7,10) is inf", ""),
    (("OK", 3, 100, 10, None, None, None, None), True, "ok", ""),
]


def one(site, extrapolate):
    _, region, area, slope, precip, p1, p2, p3 = site
    return q7est.estimate(region, area, slope, precip, extrapolate=extrapolate, pct_region1=p1,
                          pct_region2=p2, pct_region3=p3)


@pytest.mark.parametrize("site, extrapolate, status, note", SITES, ids=[s[0][0] for s in SITES])
def test_status_and_note(site, extrapolate, status, note):
    got = one(site, extrapolate)
    assert (got.status, got.note) == (status, note)


def test_slope_99_has_no_q710_and_the_q72_of_any_slope():
    flat = q7est.estimate(2, 10, 99, 55)
    assert math.isnan(flat.q710) and math.isnan(flat.q710_lo) and math.isnan(flat.q710_hi)
    # The region table: 1.381 (0.3877 to 4.638), whatever the slope.
    for got, want in zip((flat.q72, flat.q72_lo, flat.q72_hi), (1.381, 0.3877, 4.638)):
        assert got == pytest.approx(want, rel=5e-4)
    assert flat.q72 == q7est.estimate(2, 10, 10, 55).q72


def test_crossing_is_noted_where_it_happens():
    # The region table: Q(7,2) 46.62, Q(7,10) 84.32.
    crossing = q7est.estimate(2, 200, 20, 65)
    assert crossing.q72 == pytest.approx(46.62, rel=5e-4)
    assert crossing.q710 == pytest.approx(84.32, rel=5e-4)


def test_not_finite_is_refused_not_inf():
    big = q7est.estimate(3, 1e30, 10, extrapolate=True)
    assert not big.estimated
    values = big[:6]
    assert all(math.isnan(v) for v in values)
    assert big.note == ""


def test_the_same_sites_as_arrays_and_as_the_batch(program, tmp_path):
    # Arrays: one call for the sites with the option, one without.
    for extrapolate in (False, True):
        chosen = [s for s in SITES if s[1] == extrapolate]
        columns = list(zip(*[s[0] for s in chosen]))
        nan_for_none = [[np.nan if v is None else v for v in column] for column in columns]
        shares_given = any(v is not None for column in columns[5:] for v in column)
        many = q7est.estimate_many(
            nan_for_none[1], nan_for_none[2], nan_for_none[3], nan_for_none[4],
            extrapolate=extrapolate,
            pct_region1=nan_for_none[5] if shares_given else None,
            pct_region2=nan_for_none[6] if shares_given else None,
            pct_region3=nan_for_none[7] if shares_given else None)
        assert list(many["status"]) == [s[2] for s in chosen]
        assert list(many["note"]) == [s[3] for s in chosen]

        # The batch on the same sites: the same values, bit for bit.
        path = tmp_path / f"sites_{extrapolate}.csv"
        texts = [["" if v is None else str(v) for v in s[0]] for s in chosen]
        write_sites(path, texts, header=SHARE_HEADER)
        batch = run_batch(program, path, *(["--extrapolate"] if extrapolate else []))
        assert batch["status"] == [s[2] for s in chosen]
        assert batch["note"] == [s[3] for s in chosen]
        for column in ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"):
            assert list(bits(many[column])) == list(bits(batch[column])), column
            singles = [getattr(one(s[0], extrapolate), column) for s in chosen]
            assert list(bits(singles)) == list(bits(batch[column])), column
