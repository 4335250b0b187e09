"""One site or arrays of sites, through the compiled core."""

import collections.abc
import math
import os
import sys
import numbers
from typing import NamedTuple

import numpy as np

from . import _core

# The result columns, named and ordered as the batch writes them.
RESULT_COLUMNS = _core.RESULT_COLUMNS

# The statuses of an estimated site; any other says why the site was refused.
ESTIMATED_STATUSES = ("ok", "extrapolated")

_SHARES = _core.SHARE_COLUMNS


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


def _default_threads():
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _thread_count(threads):
    if threads is None:
        return _default_threads()
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be a whole number of at least 1 or None, "
                        f"not {_describe(threads)}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1 (None: every core), not {threads}")
    return min(int(threads), 1 << 16)


def _is_missing(item):
    """pandas' NA, the missing value of its nullable columns."""
    pandas = sys.modules.get("pandas")
    return pandas is not None and item is pandas.NA


# The types the compiled code reads in place; others are first made float64.
_READ_IN_PLACE = tuple(np.dtype(kind) for kind in (np.float64, np.float32, np.int64, np.int32))

# Whole-array checks go through the sites in runs of this many, so that
# their temporaries stay small however many sites there are.
_CHECK_RUN = 1 << 16


class _Given:
    """One argument of estimate_many as read: its numbers (NaN where a cell
    is empty or text), and where cells are text, the cells themselves."""

    def __init__(self, name, numbers, text=None, cells=None, index=None):
        self.name = name
        # float64, float32, int64 or int32 (NaN where not given), 0-dimensional
        # for one value for every site
        self.numbers = numbers
        self.text = text        # bool mask of the cells that are text, or None
        self.cells = cells      # the cells, str or float, where some are text
        self.index = index      # a pandas Series' index

    @property
    def scalar(self):
        return self.numbers.ndim == 0


def _cells_of(name, array):
    """An object array's cells: numbers and None (NaN), or text."""
    values = np.full(len(array), np.nan, dtype=np.float64)
    text = np.zeros(len(array), dtype=bool)
    for position, item in enumerate(array):
        if item is None or _is_missing(item):
            continue
        if isinstance(item, str):
            text[position] = True
        elif isinstance(item, (bool, np.bool_)) or not isinstance(item, numbers.Real):
            raise TypeError(f"{name} must hold numbers, but {name}[{position}] is "
                            f"{_describe(item)} (text is read as the batch reads a field)")
        else:
            try:
                values[position] = float(item)
            except OverflowError:
                values[position] = math.inf if item > 0 else -math.inf
    return values, text


def _read(name, values):
    """An argument of estimate_many: a number, a text or None for every site,
    or a one-dimensional array-like of them."""
    if isinstance(values, collections.abc.Iterator):
        raise TypeError(
            f"{name} is a {type(values).__name__}, which can be read only once and has no "
            f"length; estimate_many takes a number or an array-like of numbers (a list, a "
            f"NumPy array, a pandas Series): pass list({name}) instead")
    if isinstance(values, (collections.abc.Set, collections.abc.Mapping)):
        raise TypeError(
            f"{name} is a {type(values).__name__}, which has no order; estimate_many takes "
            f"a number or an array-like of numbers (a list, a NumPy array, a pandas Series)")
    index = None
    if hasattr(values, "index") and hasattr(values, "to_numpy") and getattr(values, "ndim", 0) == 1:
        index = values.index  # a pandas Series
    # pandas' nullable columns (Float64, Int64) hold pd.NA for a missing value;
    # a column of a NumPy type is read without a copy.
    dtype = getattr(values, "dtype", None)
    if (hasattr(values, "to_numpy") and getattr(dtype, "kind", None) in ("f", "i", "u")
            and not isinstance(dtype, np.dtype)):
        values = values.to_numpy(dtype=np.float64, na_value=np.nan)
    if values is None:
        array = np.array(np.nan)
    else:
        array = np.asarray(values)
    if array.ndim > 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
    kind = array.dtype.kind
    if kind in ("f", "i", "u"):
        # The compiled code reads these as they stand, a site at a time.
        if array.dtype not in _READ_IN_PLACE:
            array = array.astype(np.float64)
        return _Given(name, array, index=index)
    if kind == "U":
        # Text: read as the batch reads a field.
        cells = array.astype(object)
        text = np.ones(array.shape, dtype=bool)
        return _Given(name, np.full(array.shape, np.nan), text, cells, index)
    if kind == "O":
        if array.ndim == 0:
            # One cell for every site.
            found, text = _cells_of(name, array.reshape(1))
            if not text[0]:
                return _Given(name, np.asarray(found[0]), index=index)
            return _Given(name, np.asarray(found[0]), np.asarray(True), array, index)
        found, text = _cells_of(name, array)
        if not text.any():
            return _Given(name, found, index=index)
        cells = np.where(text, array, found).astype(object)
        return _Given(name, found, text, cells, index)
    raise TypeError(f"{name} must hold numbers, not values of dtype {array.dtype}")


def _check_regions(given):
    """Regions given as numbers are whole numbers (text is the batch's to read)."""
    regions = np.atleast_1d(given.numbers)
    for start in range(0, len(regions), _CHECK_RUN):
        run = regions[start:start + _CHECK_RUN].astype(np.float64, copy=False)
        known = ~np.isnan(run)
        with np.errstate(invalid="ignore"):
            whole = np.isfinite(run) & (run == np.trunc(run))
            whole &= np.abs(run) <= _LARGEST_REGION
        fractional = known & ~whole
        if fractional.any():
            position = start + int(np.flatnonzero(fractional)[0])
            where = "region" if given.scalar else f"region[{position}]"
            raise ValueError(f"region must hold whole numbers (1, 2 or 3), but {where} is "
                             f"{run[position - start]}")


def _site_count(arguments):
    """The one length of the arguments that are arrays (1 when none is)."""
    first = None
    for given in arguments:
        if given is None or given.scalar:
            continue
        if first is None:
            first = given
        elif len(given.numbers) != len(first.numbers):
            raise ValueError(f"{given.name} has {len(given.numbers)} values, "
                             f"{first.name} has {len(first.numbers)}")
    return 1 if first is None else len(first.numbers)


def _index_of(arguments):
    """The index of the pandas Series among the arguments, which must agree."""
    first = None
    for given in arguments:
        if given is None or given.index is None:
            continue
        if first is None:
            first = given
        elif not given.index.equals(first.index):
            raise ValueError(
                f"the Series {given.name} and {first.name} have different indexes; "
                f"estimate_many pairs sites by position: align them first "
                f"(for example {given.name}.reindex({first.name}.index))")
    return None if first is None else first.index


def _for_every_site(given, count):
    """The numbers of an argument as the compiled code reads them, without
    a copy: an array of `count`, a single value read for every site (stride
    0). The compiled code rounds the values to 32 bits a site at a time
    (beyond the 32-bit range an infinity, refused as out of range like any
    other value too large)."""
    numbers = given.numbers
    if numbers.ndim == 0:
        return np.broadcast_to(numbers, (count,))
    return numbers


def _merge_texts(codes, texts, rows, row_codes, row_texts):
    """The codes and texts of the whole call, with the text rows' own."""
    numbers = {text: number for number, text in enumerate(texts)}
    renumber = np.empty(len(row_texts), dtype=np.int32)
    for number, text in enumerate(row_texts):
        renumber[number] = numbers.setdefault(text, len(numbers))
    codes[rows] = renumber[row_codes]
    texts = list(numbers)
    # The texts of the rows computed as numbers first (refusing their empty
    # cells) that no site has now; the first ("ok" or "") is always kept.
    used = np.bincount(codes, minlength=len(texts)) > 0
    used[0] = True
    if used.all():
        return codes, texts
    kept = np.cumsum(used, dtype=np.int32) - 1
    return kept[codes], [text for text, use in zip(texts, used) if use]


def _row_cells(given, rows):
    """A field's cells at the text rows, for the compiled code's text path."""
    if given is None:
        return None
    if given.cells is not None:
        if given.scalar:
            return [given.cells.item()] * len(rows)
        return given.cells[rows].tolist()
    if given.scalar:
        return [float(given.numbers)] * len(rows)
    return given.numbers[rows].astype(np.float64).tolist()


def _estimate(region, area, slope, precip, extrapolate, shares, threads, objects):
    """Sites of one length: a dict of the result arrays, with the status and
    note each as (codes, texts), or with `objects` as an array of str whose
    sites share one object for each text; and the index of the Series
    given, if any."""
    named = {"region": region, "area": area, "slope": slope, "precip": precip, **shares}
    for name in ("area", "slope"):
        if named[name] is None:
            raise TypeError(f"{name} must be an array-like of numbers, not None (a single "
                            f"number is taken for every site)")
    given = {name: None if values is None and name != "region" else _read(name, values)
             for name, values in named.items()}
    if given["precip"] is None:
        given["precip"] = _Given("precip", np.array(np.nan))
    _check_regions(given["region"])
    arguments = list(given.values())
    count = _site_count(arguments)
    index = _index_of(arguments)
    text = None  # which sites have a cell of text, only when some have
    for field in arguments:
        if field is not None and field.text is not None:
            text = np.zeros(count, dtype=bool) if text is None else text
            text |= field.text
    any_text = text is not None and bool(text.any())

    share_arrays = {name: None if given[name] is None else _for_every_site(given[name], count)
                    for name in _SHARES}
    (*values, statuses, status_texts, notes, note_texts, p_zero) = _core.estimate_sites(
        *(_for_every_site(given[name], count) for name in ("region", "area", "slope", "precip")),
        bool(extrapolate), **share_arrays, threads=_thread_count(threads),
        objects=objects and not any_text)
    if any_text:
        rows = np.flatnonzero(text)
        (*row_values, row_statuses, row_status_texts, row_notes, row_note_texts,
         row_p_zero) = _core.estimate_cells(
            *(_row_cells(given[name], rows) for name in ("region", "area", "slope", "precip")),
            bool(extrapolate), *(_row_cells(given[name], rows) for name in _SHARES))
        for column, row_column in zip(values, row_values):
            column[rows] = row_column
        p_zero[rows] = row_p_zero
        statuses, status_texts = _merge_texts(statuses, status_texts, rows, row_statuses,
                                              row_status_texts)
        notes, note_texts = _merge_texts(notes, note_texts, rows, row_notes, row_note_texts)
        if objects:
            statuses = _texts(status_texts)[statuses]
            notes = _texts(note_texts)[notes]
    results = dict(zip(RESULT_COLUMNS, values))
    results["status"] = (statuses, status_texts)
    results["note"] = (notes, note_texts)
    results["p_zero"] = p_zero
    return results, index


def estimate_many(region, area, slope, precip=None, *, extrapolate=False, pct_region1=None,
                  pct_region2=None, pct_region3=None, threads=None):
    """Estimates sites given as array-likes of one length.

    region, area, slope, precip: NumPy arrays, lists, pandas Series..., or a
    single number for every site (estimate_many(3, areas, 10)); NaN or None
    where no value is given; precip may be None (no site needs it), region
    None for basins across regions. Values are rounded to 32-bit floats.
    Returns a dict of the batch's result columns: q72, q72_lo, q72_hi, q710,
    q710_lo, q710_hi (float32 arrays, NaN for a refused site, the limits NaN
    for an extrapolated one), status and note (arrays of str, each distinct
    text one shared object) and p_zero (float64, NaN where region 1's
    equations did not run), in input order. When a pandas Series is given,
    each result is a Series with its index.

    A cell that is text (a column of a messy sheet, "12 sq mi" or "12") is
    read as the batch reads a field, and its site is refused as the batch
    refuses the row (area "12 sq mi" is not a number); the other sites are
    estimated as ever.

    extrapolate and pct_region1 to pct_region3 as for estimate: the shares
    are array-likes too (None: not given for any site), NaN where a site has
    no share in that region; a site with any share given is a basin across
    regions, and its region must be NaN.

    The sites are computed in compiled code, without the interpreter's lock,
    on `threads` threads (None: every core; 1: the calling thread alone;
    fewer than 65,536 sites are always computed on the calling thread); the
    results are the same for every choice. Ctrl-C stops the call within a
    fraction of a second (KeyboardInterrupt).
    Raises ValueError for arrays of different lengths or a region with a
    fraction, TypeError for cells that are neither numbers nor text.
    """
    results, index = _estimate(region, area, slope, precip, extrapolate,
                               dict(zip(_SHARES, (pct_region1, pct_region2, pct_region3))),
                               threads, objects=True)
    for name in ("status", "note"):
        results[name] = results[name][0]
    if index is not None:
        import pandas as pd

        results = {name: pd.Series(column, index=index, name=name, copy=False)
                   for name, column in results.items()}
    return results


def _texts(texts):
    """A list of str as an array of objects, each site's text one of them."""
    array = np.empty(len(texts), dtype=object)
    array[:] = texts
    return array
