"""Notes, p_zero, extrapolation and basins across regions, through the package."""

import math

import numpy as np
import pandas as pd
import pytest

import q7est
from q7est import _core
from conftest import RESULTS, bits

# (region, area, slope, precip, pct_region1, pct_region2, pct_region3) as the
# texts of a batch row; "" is a field left empty (None in Python).
ROWS = {
    # Notes of sites inside their ranges.
    "zero 7,10": ("1", "100", "10", "56", "", "", ""),
    "zero 7,10 again": ("1", "50", "8", "54", "", "", ""),
    "zero both": ("1", "5.27", "3.7", "52", "", "", ""),
    "region 1, no zero": ("1", "360", "25.9", "60", "", "", ""),
    "slope 99": ("2", "10", "99", "55", "", "", ""),
    "plain 2": ("2", "100", "10", "60", "", "", ""),
    "plain 3": ("3", "100", "10", "", "", "", ""),
    # Just outside a range, and far outside.
    "area below 1": ("1", "5.26", "10", "56", "", "", ""),
    "slope above 1": ("1", "100", "26", "56", "", "", ""),
    "precip above 1": ("1", "360", "25.9", "61", "", "", ""),
    "area above 2": ("2", "424", "10", "60", "", "", ""),
    "slope below 2": ("2", "100", "2.1", "60", "", "", ""),
    "precip below 2": ("2", "100", "10", "51.9", "", "", ""),
    "area and slope 3": ("3", "3.6", "22", "", "", "", ""),
    "area 400 in 1": ("1", "400", "10", "56", "", "", ""),
    "area 900 in 3": ("3", "900", "10", "", "", "", ""),
    # Never usable, extrapolating or not.
    "area 0": ("3", "0", "10", "", "", "", ""),
    "area negative": ("3", "-5", "10", "", "", "", ""),
    "precip 50": ("2", "100", "10", "50", "", "", ""),
    "slope 0 in 2": ("2", "100", "0", "60", "", "", ""),
    # Basins across regions.
    "two regions": ("", "100", "10", "56", "60", "", "40"),
    "three regions": ("", "100", "10", "56", "50", "30", "20"),
    "under 1 percent": ("", "100", "10", "56", "0.8", "59.2", "40"),
    "dropped out of range": ("", "400", "10", "56", "0.9", "59.1", "40"),
    "all in 3": ("", "100", "10", "", "", "", "100"),
    "all in 3, zeros": ("", "100", "10", "", "0", "0", "100"),
    "all in 3, half": ("", "100", "10", "", "0.5", "", "99.5"),
    "within half": ("", "100", "10", "56", "60", "", "40.4"),
    "region and shares": ("1", "100", "10", "56", "60", "", "40"),
    "add up to 90": ("", "100", "10", "56", "60", "", "30"),
    "add up to 100.6": ("", "100", "10", "56", "60", "", "40.6"),
    "negative share": ("", "100", "10", "56", "-5", "5", "100"),
    "above and negative": ("", "100", "10", "56", "120", "", "-20"),
    "kept region out of range": ("", "400", "10", "56", "60", "", "40"),
    "kept region needs precip": ("", "100", "10", "", "60", "", "40"),
}

EXTRAPOLATED = {
    "area below 1": "extrapolated: area 5.26 is below region 1's 5.27 by 0.01",
    "slope above 1": "extrapolated: slope 26 is above region 1's 25.9 by 0.1",
    "precip above 1": "extrapolated: precip 61 is above region 1's 60 by 1",
    "area above 2": "extrapolated: area 424 is above region 2's 423 by 1",
    "slope below 2": "extrapolated: slope 2.1 is below region 2's 2.2 by 0.1",
    "precip below 2": "extrapolated: precip 51.9 is below region 2's 52 by 0.1",
    "area and slope 3": "extrapolated: area 3.6 is below region 3's 3.7 by 0.1, "
                        "slope 22 is above region 3's 21.9 by 0.1",
    "area 900 in 3": "extrapolated: area 900 is above region 3's 510 by 390",
}


def zero_note(p, both=False, whose=""):
    if both:
        return f"{whose}Q(7,2) and Q(7,10) are zero: zero-flow probability {p} exceeds 0.5"
    return f"{whose}Q(7,10) is zero: zero-flow probability {p} exceeds 0.1"


def p_by_hand(area, slope, precip):
    """Region 1's zero-flow probability, 1 / (1 + e^z), at double precision."""
    z = area * 0.00247 - 1.1 + slope * 0.0603 + (precip - 50) * 0.163
    return 1 / (1 + math.exp(z))


# Rows estimated without the option: (status, note, p_zero by hand or None).
ESTIMATED = {
    "zero 7,10": ("ok", zero_note(0.33), p_by_hand(100, 10, 56)),
    "zero 7,10 again": ("ok", zero_note(0.46), p_by_hand(50, 8, 54)),
    "zero both": ("ok", zero_note(0.63, both=True), p_by_hand(5.27, 3.7, 52)),
    "region 1, no zero": ("ok", "", p_by_hand(360, 25.9, 60)),
    "slope 99": ("ok", "Q(7,10) not estimated: slope given as 99 (not applicable)", None),
    "plain 2": ("ok", "", None),
    "plain 3": ("ok", "", None),
    "two regions": ("ok", zero_note(0.33, whose="region 1's ")
                    + "; weighted: 60% region 1, 40% region 3", p_by_hand(100, 10, 56)),
    "three regions": ("ok", zero_note(0.33, whose="region 1's ")
                      + "; weighted: 50% region 1, 30% region 2, 20% region 3",
                      p_by_hand(100, 10, 56)),
    "under 1 percent": ("ok", "weighted: 59.7% region 2, 40.3% region 3", None),
    # 59.1/99.1 and 40/99.1.
    "dropped out of range": ("ok", "weighted: 59.6% region 2, 40.4% region 3", None),
    "all in 3": ("ok", "weighted: 100% region 3", None),
    "all in 3, zeros": ("ok", "weighted: 100% region 3", None),
    "all in 3, half": ("ok", "weighted: 100% region 3", None),
    "within half": ("ok", zero_note(0.33, whose="region 1's ")
                    + "; weighted: 59.8% region 1, 40.2% region 3", p_by_hand(100, 10, 56)),
}

REFUSED = {
    "area below 1": "area 5.26 is out of range: region 1 takes 5.27 to 360",
    "area 900 in 3": "area 900 is out of range: region 3 takes 3.7 to 510",
    "area 0": "area 0 is out of range: region 3 takes 3.7 to 510",
    "area negative": "area -5 is out of range: region 3 takes 3.7 to 510",
    "precip 50": "precip 50 is out of range: region 2 takes 52 to 72",
    "slope 0 in 2": "slope 0 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable",
    "region and shares": "give region or pct_region1 to pct_region3, not both",
    "add up to 90": "pct_region1 to pct_region3 add up to 90, not 100",
    "add up to 100.6": "pct_region1 to pct_region3 add up to 100.6, not 100",
    "negative share": "pct_region1 -5 is negative",
    "above and negative": "pct_region1 120 is above 100; pct_region3 -20 is negative",
    "kept region out of range": "area 400 is out of range: region 1 takes 5.27 to 360",
    "kept region needs precip": "precip is empty, region 1 needs it",
}

# Refused even when extrapolating: values no equation can take, and shares.
NEVER = ("area 0", "area negative", "precip 50", "slope 0 in 2", "region and shares",
         "add up to 90", "add up to 100.6", "negative share", "above and negative",
         "kept region needs precip")


def number(text):
    return float(text) if text.strip() else None


def estimate_row(fields, extrapolate=False):
    """One row through estimate, its texts as Python numbers."""
    region, area, slope, precip, *shares = fields
    return q7est.estimate(None if region == "" else int(region), number(area), number(slope),
                          number(precip), extrapolate=extrapolate,
                          **dict(zip(("pct_region1", "pct_region2", "pct_region3"),
                                     map(number, shares))))


def fields_row(fields, extrapolate=False):
    """One row through the batch's own reading of its fields."""
    return q7est.SiteEstimate(*_core.estimate_fields(*fields, extrapolate))


def many_rows(names, extrapolate=False):
    """Rows through estimate_many, one array a column, NaN for an empty field."""
    columns = list(zip(*(ROWS[name] for name in names)))
    arrays = [[math.nan if text == "" else float(text) for text in column] for column in columns]
    region, area, slope, precip, pct1, pct2, pct3 = arrays
    return q7est.estimate_many(region, area, slope, precip, extrapolate=extrapolate,
                               pct_region1=pct1, pct_region2=pct2, pct_region3=pct3)


def double_bits(value):
    return np.float64(value).view(np.uint64) if not math.isnan(value) else "nan"


def expect_same(site, other):
    """Two estimates of one row: every value bit for bit, status, note, p_zero."""
    for column in RESULTS:
        assert bits(getattr(site, column)) == bits(getattr(other, column)), column
    assert (site.status, site.note) == (other.status, other.note)
    assert double_bits(site.p_zero) == double_bits(other.p_zero)


@pytest.mark.parametrize("name", ESTIMATED)
def test_notes_of_estimated_sites(name):
    status, note, p = ESTIMATED[name]
    for extrapolate in (False, True):  # in range, the option changes nothing
        site = estimate_row(ROWS[name], extrapolate)
        assert (site.status, site.note) == (status, note)
        assert site.ok and site.estimated
        assert type(site.note) is str and type(site.p_zero) is float
        if p is None:
            assert math.isnan(site.p_zero)
        else:
            assert site.p_zero == pytest.approx(p, rel=1e-6)
        # Slope 99: Q(7,10) and its limits are not estimated.
        assert all(math.isfinite(value) for value in (site[:3] if name == "slope 99" else site[:6]))
        expect_same(site, fields_row(ROWS[name], extrapolate))


@pytest.mark.parametrize("name", REFUSED)
def test_refusals(name):
    site = estimate_row(ROWS[name])
    assert site.status == REFUSED[name]
    assert not site.estimated and site.note == "" and math.isnan(site.p_zero)
    assert all(math.isnan(value) for value in site[:6])
    expect_same(site, fields_row(ROWS[name]))
    if name in NEVER:
        expect_same(estimate_row(ROWS[name], True), site)


@pytest.mark.parametrize("name", EXTRAPOLATED)
def test_extrapolated_sites(name):
    refused = estimate_row(ROWS[name])
    assert not refused.estimated and refused.status.startswith(ROWS_FIELD_OF[name])
    site = estimate_row(ROWS[name], extrapolate=True)
    assert site.status == "extrapolated" and site.estimated and not site.ok
    assert site.note.endswith(EXTRAPOLATED[name] + "; intervals withheld"), site.note
    assert math.isfinite(site.q72) and math.isfinite(site.q710)
    assert all(math.isnan(limit) for limit in (site.q72_lo, site.q72_hi, site.q710_lo, site.q710_hi))
    expect_same(site, fields_row(ROWS[name], True))


# The column whose refusal each extrapolated row has first, without the option.
ROWS_FIELD_OF = {name: EXTRAPOLATED[name].split()[1] for name in EXTRAPOLATED}


def test_region_1_extrapolated_notes_begin_with_the_zero_flow_rule():
    # P by hand: 0.379 for area 5.26, 0.155 for slope 26, 0.0413 for precip 61.
    cases = {
        "area below 1": (zero_note(0.38), p_by_hand(5.26, 10, 56)),
        "slope above 1": (zero_note(0.16), p_by_hand(100, 26, 56)),
        "precip above 1": (None, p_by_hand(360, 25.9, 61)),
        "area 400 in 1": (zero_note(0.19), p_by_hand(400, 10, 56)),
    }
    for name, (zero, p) in cases.items():
        site = estimate_row(ROWS[name], extrapolate=True)
        assert site.p_zero == pytest.approx(p, rel=1e-6), name
        rest = EXTRAPOLATED.get(name, "extrapolated: area 400 is above region 1's 360 by 40")
        rest += "; intervals withheld"
        assert site.note == (rest if zero is None else f"{zero}; {rest}"), name
        assert site.q710 == 0.0 if zero else site.q710 > 0, name


def test_the_equations_outside_their_ranges():
    # Region 3 at area 900, slope 10: 0.0008 A^1.3 S^1.46 and 1.6e-05 A^1.58 S^2.31.
    site = estimate_row(ROWS["area 900 in 3"], extrapolate=True)
    assert site.q72 == pytest.approx(0.0008 * 900**1.3 * 10**1.46, rel=6e-4)
    assert site.q710 == pytest.approx(1.6e-05 * 900**1.58 * 10**2.31, rel=6e-4)
    # Region 1 at area 400: 0.35 + 5.6e-05 A^2.
    assert estimate_row(ROWS["area 400 in 1"], True).q72 == pytest.approx(
        0.35 + 5.6e-05 * 400**2, rel=6e-4)


def r2_q72(area, precip):
    return 0.045 * area**0.83 * (precip - 50) ** 0.94


def r2_q710(area, slope, precip):
    return 0.0015 * area**1.11 * slope**0.63 * (precip - 50) ** 1.17


def test_weighted_values():
    # Region 1 (100, 10, 56) and region 3 (100, 10) from the region tables.
    r1 = (0.91, 0.2141, 3.868, 0.0, 0.0, 0.0)
    r3 = (9.185, 3.351, 23.28, 4.722, 0.9838, 19.80)
    two = estimate_row(ROWS["two regions"])
    for value, one, three in zip(two[:6], r1, r3):
        assert value == pytest.approx(0.6 * one + 0.4 * three, rel=6e-4)
    three = estimate_row(ROWS["three regions"])
    assert three.q72 == pytest.approx(0.5 * 0.91 + 0.3 * r2_q72(100, 56) + 0.2 * 9.185, rel=6e-4)
    assert three.q710 == pytest.approx(0.3 * r2_q710(100, 10, 56) + 0.2 * 4.722, rel=6e-4)
    under = estimate_row(ROWS["under 1 percent"])
    assert under.q72 == pytest.approx((59.2 * r2_q72(100, 56) + 40 * 9.185) / 99.2, rel=6e-4)


def test_all_of_the_area_in_region_3_is_region_3_bit_for_bit():
    alone = estimate_row(ROWS["plain 3"])
    for name in ("all in 3", "all in 3, zeros", "all in 3, half"):
        site = estimate_row(ROWS[name])
        for column in RESULTS:
            assert bits(getattr(site, column)) == bits(getattr(alone, column)), (name, column)
    assert q7est.estimate(None, 100, 10, pct_region3=100)[:6] == alone[:6]


def test_extrapolating_a_kept_region():
    site = estimate_row(ROWS["kept region out of range"], extrapolate=True)
    assert site.status == "extrapolated"
    assert site.note.endswith("weighted: 60% region 1, 40% region 3; "
                              "extrapolated: area 400 is above region 1's 360 by 40; "
                              "intervals withheld"), site.note


SHARES_AS_NUMBERS = [
    # Shares not given are 0; NaN is not given.
    (dict(pct_region1=60, pct_region3=40), "ok"),
    (dict(pct_region1=60, pct_region2=math.nan, pct_region3=40), "ok"),
    (dict(pct_region1=60.0, pct_region2=0, pct_region3=np.float32(40)), "ok"),
    # A region NaN is no region; any other region with shares is refused.
    (dict(region=math.nan, pct_region1=60, pct_region3=40), "ok"),
    (dict(region=3, pct_region3=100), "give region or pct_region1 to pct_region3, not both"),
    (dict(region=3, pct_region3=math.nan), "ok"),
    # A share refused shows as given, not as its 32-bit neighbour.
    (dict(pct_region1=-0.1, pct_region3=100.1),
     "pct_region1 -0.1 is negative; pct_region3 100.1 is above 100"),
    (dict(pct_region1=math.inf, pct_region3=40), "pct_region1 inf is above 100"),
    (dict(pct_region1=-1e300, pct_region3=40), "pct_region1 -1e+300 is negative"),
    # One that rounds to 100 as a 32-bit float is 100, as the batch reads "100.000001".
    (dict(pct_region3=100.000001), "ok"),
    (dict(pct_region1=30, pct_region3=30), "pct_region1 to pct_region3 add up to 60, not 100"),
]


@pytest.mark.parametrize("given, status", SHARES_AS_NUMBERS)
def test_shares_as_numbers(given, status):
    given = dict(given)
    region = given.pop("region", None)
    site = q7est.estimate(region, 100, 10, 56, **given)
    assert site.status == status
    many = q7est.estimate_many([math.nan if region is None else region], [100], [10], [56],
                               **{name: [value] for name, value in given.items()})
    assert many["status"][0] == status
    for column in RESULTS:
        assert bits(many[column][0]) == bits(getattr(site, column)), column
    assert many["note"][0] == site.note


def test_shares_that_are_not_numbers_raise():
    with pytest.raises(TypeError, match="pct_region2 must be a number or None, not str '40'"):
        q7est.estimate(None, 100, 10, 56, pct_region1=60, pct_region2="40")
    with pytest.raises(ValueError, match="pct_region3 has 1 values, region has 2"):
        q7est.estimate_many([math.nan, 3], [1, 1], [1, 1], pct_region3=[100])
    with pytest.raises(TypeError, match=r"pct_region1 must hold numbers, but pct_region1\[1\]"):
        q7est.estimate_many([math.nan, 3], [1, 1], [1, 1], pct_region1=pd.Series([100, object()]))


@pytest.mark.parametrize("extrapolate", [False, True])
def test_estimate_many_is_estimate_row_by_row(extrapolate):
    names = list(ROWS)
    results = many_rows(names, extrapolate)
    assert list(results) == [*RESULTS, "status", "note", "p_zero"]
    assert results["note"].dtype == object and results["p_zero"].dtype == np.float64
    for number, name in enumerate(names):
        site = estimate_row(ROWS[name], extrapolate)
        row = q7est.SiteEstimate(*(results[column][number] for column in q7est.RESULT_COLUMNS))
        expect_same(site, row)


def test_estimate_many_keeps_one_text_for_a_note_that_repeats():
    # 100,000 extrapolated sites of 1,000 areas: 1,000 notes, not a string a site.
    count = 100_000
    area = 511 + np.arange(count) % 1000
    results = q7est.estimate_many(np.full(count, 3.0), area, np.full(count, 10.0),
                                  extrapolate=True)
    assert set(results["status"]) == {"extrapolated"}
    assert len({id(note) for note in results["note"]}) == 1000
    assert results["note"][1] == "extrapolated: area 512 is above region 3's 510 by 2; intervals withheld"
    assert len({id(status) for status in results["status"]}) == 1


def test_estimate_frame_reads_the_share_columns():
    frame = pd.DataFrame({
        "region": [np.nan, 3, 3, np.nan],
        "area": [100.0, 100, 900, 100],
        "slope": [10.0, 10, 10, 10],
        "precip": [56.0, np.nan, np.nan, np.nan],
        "pct_region1": [60, np.nan, np.nan, np.nan],
        "pct_region3": [40, np.nan, np.nan, 100],
    })
    out = q7est.estimate_frame(frame)
    assert list(out.columns) == [*frame.columns, *q7est.RESULT_COLUMNS]
    assert list(out["status"]) == ["ok", "ok", "area 900 is out of range: region 3 takes 3.7 to 510",
                                   "ok"]
    assert out["note"][0].endswith("; weighted: 60% region 1, 40% region 3")
    assert out["note"][3] == "weighted: 100% region 3"
    assert bits(out["q72"][3]) == bits(out["q72"][1])
    assert out["p_zero"].dtype == np.float64 and math.isnan(out["p_zero"][1])
    extrapolated = q7est.estimate_frame(frame, extrapolate=True)
    assert extrapolated["status"][2] == "extrapolated"
    # Shares under other names, or not at all.
    renamed = frame.rename(columns={"pct_region1": "r1 share"})
    out = q7est.estimate_frame(renamed, pct_region1="r1 share")
    assert out["note"][0].endswith("; weighted: 60% region 1, 40% region 3")
    assert q7est.estimate_frame(frame, pct_region1=None)["status"][0] == (
        "pct_region1 to pct_region3 add up to 40, not 100")
    with pytest.raises(KeyError, match="the frame has no column 'share 2' for pct_region2"):
        q7est.estimate_frame(frame, pct_region2="share 2")
    with pytest.raises(ValueError, match="the frame already has the result column 'note'"):
        q7est.estimate_frame(frame.assign(note="x"))


def test_a_site_estimate_has_the_batch_result_columns_as_its_fields():
    assert q7est.SiteEstimate._fields == q7est.RESULT_COLUMNS
    assert q7est.RESULT_COLUMNS[:3] == ("q72", "q72_lo", "q72_hi")
