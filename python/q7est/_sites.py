"""One site or arrays of sites, through the compiled core."""

import math
import numbers
from typing import NamedTuple

import numpy as np

from . import _core

# The result columns, named and ordered as the batch writes them.
RESULT_COLUMNS = ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "status", "note",
                  "p_zero")

# The statuses of an estimated site; any other says why the site was refused.
ESTIMATED_STATUSES = ("ok", "extrapolated")

_SHARES = ("pct_region1", "pct_region2", "pct_region3")


class SiteEstimate(NamedTuple):
    """The estimates of one site, in cubic feet per second.

    Each value is the 32-bit float the equations store, held exactly by a
    Python float; all six are NaN when the site is not estimated, the four
    limits NaN when it is extrapolated. `status` is, as in the batch's status
    column, "ok", "extrapolated" or why the site was refused. `note` is the
    batch's note: what a reader of the numbers must know (a zero set by region
    1's zero-flow rule, slope 99, the weights of a basin across regions, the
    values outside their ranges), "; " between its parts, or "". `p_zero` is
    region 1's probability of zero flow when region 1's equations ran, else
    NaN.
    """

    q72: float
    q72_lo: float
    q72_hi: float
    q710: float
    q710_lo: float
    q710_hi: float
    status: str
    note: str
    p_zero: float

    @property
    def ok(self):
        """Estimated within every applicable range."""
        return self.status == "ok"

    @property
    def estimated(self):
        """Estimated: "ok" or "extrapolated"."""
        return self.status in ESTIMATED_STATUSES


def _describe(value):
    text = repr(value)
    if len(text) > 40:
        text = text[:37] + "..."
    return f"{type(value).__name__} {text}"


# A region beyond this is no whole number a float64 holds exactly.
_LARGEST_REGION = 2.0**53


def _region_number(region):
    """A region as a float: a whole number, or NaN for none given."""
    if region is None:
        return math.nan
    if isinstance(region, (bool, np.bool_)) or not isinstance(region, numbers.Real):
        raise TypeError(f"region must be a whole number (1, 2 or 3), not {_describe(region)}")
    if isinstance(region, numbers.Integral) and abs(int(region)) > _LARGEST_REGION:
        raise ValueError(f"region must be a whole number (1, 2 or 3), not {int(region)}")
    number = float(region)
    if math.isnan(number):
        return number
    whole = math.isfinite(number) and number == math.trunc(number)
    if not whole or abs(number) > _LARGEST_REGION:
        raise ValueError(f"region must be a whole number (1, 2 or 3), not {region!r}")
    return number


def _value_number(name, value):
    """A characteristic as a float, NaN for none given."""
    if value is None:
        return math.nan
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number or None, not {_describe(value)}")
    try:
        return float(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


def estimate(region, area, slope, precip=None, *, extrapolate=False, pct_region1=None,
             pct_region2=None, pct_region3=None):
    """Estimates one site.

    region: 1, 2 or 3 (any other whole number is refused in the status, as
    the batch refuses it; a number with a fraction raises ValueError).
    area: drainage area, square miles; slope: channel slope, feet per mile
    (region 2: 99 for "not applicable"); precip: precipitation index, inches
    (regions 1 and 2; None or NaN where no value is given). Values are rounded
    to 32-bit floats, as the batch rounds the decimals it reads.

    A site outside the region's applicable ranges does not raise: its results
    are NaN and its status says why, in the batch's words:

    >>> estimate(3, 100, 10).q72
    9.185227394104004
    >>> estimate(3, 900, 10).status
    'area 900 is out of range: region 3 takes 3.7 to 510'

    extrapolate=True estimates such a site by the same equations, when its
    values are positive and finite: status "extrapolated", the four limits
    NaN (withheld) and a note naming every value outside its range:

    >>> estimate(3, 900, 10, extrapolate=True).note
    "extrapolated: area 900 is above region 3's 510 by 390; intervals withheld"

    pct_region1, pct_region2, pct_region3: for a basin across regions, the
    percent of its area in each region (None or NaN: 0), adding up to 100
    within 0.5; region is then None. Each region with at least 1 percent is
    estimated with its own ranges and rules, and the results are weighted by
    the shares kept. Shares that cannot be used, or shares with a region, are
    refused in the status, as the batch refuses them.
    """
    numbers_given = (
        _region_number(region),
        _value_number("area", area),
        _value_number("slope", slope),
        _value_number("precip", precip),
    )
    shares = {name: _value_number(name, value)
              for name, value in zip(_SHARES, (pct_region1, pct_region2, pct_region3))}
    return SiteEstimate(*_core.estimate_site(*numbers_given, bool(extrapolate), **shares))


def _column(name, values):
    """An array-like of numbers as a one-dimensional float64 array."""
    if values is None:
        raise TypeError(f"{name} must be an array-like of numbers, not None")
    # pandas' nullable columns (Float64, Int64) hold pd.NA for a missing value.
    to_numpy = getattr(values, "to_numpy", None)
    dtype = getattr(values, "dtype", None)
    if to_numpy is not None and getattr(dtype, "kind", None) in ("f", "i", "u"):
        values = to_numpy(dtype=np.float64, na_value=np.nan)
    array = np.asarray(values)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
    kind = array.dtype.kind
    if kind in ("f", "i", "u"):
        return array.astype(np.float64, copy=False)
    if kind == "O":
        # A list with None in it: numbers and None are taken, nothing else.
        for index, item in enumerate(array):
            if item is not None and (
                isinstance(item, (bool, np.bool_)) or not isinstance(item, numbers.Real)
            ):
                raise TypeError(
                    f"{name} must hold numbers, but {name}[{index}] is {_describe(item)}"
                )
        return np.array([math.nan if item is None else float(item) for item in array],
                        dtype=np.float64)
    raise TypeError(f"{name} must hold numbers, not values of dtype {array.dtype}")


def _region_column(values):
    regions = _column("region", values)
    given = ~np.isnan(regions)
    with np.errstate(invalid="ignore"):
        whole = np.isfinite(regions) & (regions == np.trunc(regions))
        whole &= np.abs(regions) <= _LARGEST_REGION
    fractional = given & ~whole
    if fractional.any():
        index = int(np.flatnonzero(fractional)[0])
        raise ValueError(
            f"region must hold whole numbers (1, 2 or 3), but region[{index}] is {regions[index]}"
        )
    return np.ascontiguousarray(regions)


def estimate_many(region, area, slope, precip=None, *, extrapolate=False, pct_region1=None,
                  pct_region2=None, pct_region3=None):
    """Estimates sites given as array-likes of one length.

    region, area, slope, precip: NumPy arrays, lists, pandas Series...; precip
    may be None (no site needs it) or hold NaN where no value is given. Values
    are rounded to 32-bit floats. Returns a dict of the batch's result columns:
    q72, q72_lo, q72_hi, q710, q710_lo, q710_hi (float32 arrays, NaN for a
    refused site, the limits NaN for an extrapolated one), status and note
    (arrays of str) and p_zero (float64, NaN where region 1's equations did
    not run), in input order.

    extrapolate and pct_region1 to pct_region3 as for estimate: the shares
    are array-likes too (None: not given for any site), NaN where a site has
    no share in that region; a site with any share given is a basin across
    regions, and its region must be NaN.

    The sites are computed in compiled code, without the interpreter's lock.
    Raises ValueError for arrays of different lengths or a region with a
    fraction, TypeError for values that are not numbers (strings, objects).
    """
    regions = _region_column(region)
    columns = {"area": area, "slope": slope, "precip": precip}
    count = len(regions)
    values = {}
    for name, given in columns.items():
        if name == "precip" and given is None:
            values[name] = np.full(count, np.nan, dtype=np.float32)
            continue
        column = _column(name, given)
        if len(column) != count:
            raise ValueError(f"{name} has {len(column)} values, region has {count}")
        # Beyond the 32-bit range a value becomes an infinity, refused as out
        # of range like any other value too large.
        with np.errstate(over="ignore"):
            values[name] = np.ascontiguousarray(column.astype(np.float32))
    # The shares stay float64: the compiled code rounds those it can use to
    # 32 bits and shows those it refuses as given.
    for name, given in zip(_SHARES, (pct_region1, pct_region2, pct_region3)):
        if given is None:
            values[name] = np.full(count, np.nan, dtype=np.float64)
            continue
        column = _column(name, given)
        if len(column) != count:
            raise ValueError(f"{name} has {len(column)} values, region has {count}")
        values[name] = np.ascontiguousarray(column)
    (*results, status_numbers, status_texts, note_numbers, note_texts,
     p_zero) = _core.estimate_sites(
        regions, values["area"], values["slope"], values["precip"], bool(extrapolate),
        values["pct_region1"], values["pct_region2"], values["pct_region3"])
    estimates = dict(zip(RESULT_COLUMNS, results))
    estimates["status"] = _texts(status_texts)[status_numbers]
    estimates["note"] = _texts(note_texts)[note_numbers]
    estimates["p_zero"] = p_zero
    return estimates


def _texts(texts):
    """A list of str as an array of objects, each site's text one of them."""
    array = np.empty(len(texts), dtype=object)
    array[:] = texts
    return array
