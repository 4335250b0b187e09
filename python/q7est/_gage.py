"""Gauged sites: annual minima, the at-site statistics and their weighting
with the regression, by the q7est program's own code (`q7est gage`).

    annual_minima(series)                 the years of a daily record and their minima
    at_site(series)                       log-Pearson III fit, Q(7,2) and Q(7,10)
    at_site_minima(years, minima)         the same from annual minima given as they are
    weighted(series, region=3, area=100, slope=10)
                                          the same with the regression and the weighted

`series` is a pandas Series of daily flows with a DatetimeIndex, or give
`dates` and `flows` (arrays, lists) apart: at_site(dates, flows). A flow that
is NaN or None is a missing day; a date the record skips is missing too.
Flows given as text (an object Series) are read as `q7est gage` reads a
record's cells: text that does not begin as a number (Ice, Eqp, Ssn, Bkw,
Dis, Rat, Mnt, ***, a dash) is a missing day, Ice an ice-affected one; a
number with a thousands separator ("1,234") is refused unless
thousands="," is given.

Days' qualifiers (P provisional, e estimated, i ice-affected, "A:e" for
several) come from `qualifiers` (one code text a day, None for none) or,
for a Series from read_record(), from its attrs["qualifiers"]; they are
counted per year, and exclude_qualifiers="e,P" leaves such days out as
days without a flow.
"""

import dataclasses
import math

import numpy as np

from . import _gage_core as _gage

_DEFAULT_RECURRENCE = (2, 10)


def _flow_values(values, thousands):
    """float64 flows and the ice bits of flows given as text, read as the
    record reader reads its cells."""
    if isinstance(values, np.ndarray) and values.dtype.kind in "fiub":
        return values.astype(np.float64), np.zeros(values.shape, dtype=np.uint8)
    values = list(values)
    texts = [v if isinstance(v, str) else None for v in values]
    flows, bits = _gage.flows_of_text(texts, thousands or "")
    for i, v in enumerate(values):
        if texts[i] is None and v is not None:
            try:
                flows[i] = float(v)
            except TypeError:  # pandas' NA
                flows[i] = math.nan
    return flows, bits


def _qualifier_bits(qualifiers, dates, count):
    """uint8 bits of the days' qualifiers: code texts, or a Series of bits
    by date (read_record's attrs) aligned with `dates`."""
    if qualifiers is None:
        return np.zeros(count, dtype=np.uint8)
    if hasattr(qualifiers, "reindex") and dates is not None:
        return qualifiers.reindex(dates, fill_value=0).to_numpy(dtype=np.uint8)
    codes = list(qualifiers)
    if len(codes) != count:
        raise ValueError("qualifiers must be as long as the flows")
    return np.array(_gage.qualifier_bits_of([c if isinstance(c, str) else "" for c in codes]), dtype=np.uint8)


def _day_numbers_and_flows(dates, flows, qualifiers=None, thousands=None):
    """Day numbers (days since 1970-01-01), float64 flows and uint8
    qualifier bits of a record."""
    index = None
    if flows is None:
        index = getattr(dates, "index", None)
        if callable(index) or index is None or not hasattr(dates, "to_numpy") \
                or np.asarray(index).dtype.kind != "M":
            raise TypeError("give a pandas Series with a DatetimeIndex, or dates and flows")
        if qualifiers is None:
            qualifiers = getattr(dates, "attrs", {}).get("qualifiers")
        flows = dates.to_numpy(dtype=float, na_value=math.nan) if dates.dtype.kind in "fiub" \
            else dates.to_numpy(dtype=object)
        dates = index
    days = np.asarray(dates)
    if days.dtype.kind not in "M":
        days = days.astype("datetime64[D]")
    days = days.astype("datetime64[D]").astype(np.int64)
    values, bits = _flow_values(flows, thousands)
    if days.shape != values.shape or days.ndim != 1:
        raise ValueError("dates and flows must be one-dimensional and of one length")
    bits |= _qualifier_bits(qualifiers, index, values.size)
    return days, values, bits


def _year_start(text):
    try:
        month, day = (int(part) for part in text.split("-"))
    except (AttributeError, ValueError):
        raise ValueError(f"year_start {text!r} is not MM-DD") from None
    lengths = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
    if len(text) != 5 or not 1 <= month <= 12 or not 1 <= day <= lengths[month - 1]:
        raise ValueError(f"year_start {text!r} is not a day of every year (MM-DD, not 02-29)")
    return month, day


def _check_whole(name, value, lowest, highest):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or not lowest <= value <= highest:
        raise ValueError(f"{name} must be a whole number from {lowest} to {highest}, not {value!r}")
    return int(value)


def _recurrence(recurrence):
    recurrence = [float(t) for t in recurrence]
    if not recurrence or any(not t > 1 or not math.isfinite(t) for t in recurrence):
        raise ValueError("every recurrence interval must be a number of years above 1")
    return recurrence


def _window(window):
    if window not in ("rolling", "within-year"):
        raise ValueError(f"window must be 'rolling' or 'within-year', not {window!r}")
    return window == "within-year"


def _basin_arguments(basin):
    basin = basin or {}
    region = basin.get("region")
    return (None if region is None else int(region), *(basin.get(name) for name in
            ("area", "slope", "precip", "pct_region1", "pct_region2", "pct_region3")))


def _analyse(dates, flows, days, year_start, allow_missing, recurrence, min_years, basin=None,
             extrapolate=False, window="rolling", limits="exact", reading=None):
    reading = reading or {}
    exclude = reading.get("exclude_qualifiers") or ""
    if not isinstance(exclude, str):
        exclude = ",".join(exclude)
    numbers, values, bits = _day_numbers_and_flows(dates, flows, reading.get("qualifiers"),
                                                   reading.get("thousands"))
    month, day = _year_start(year_start)
    return _gage.analyse(
        numbers, values, bits, exclude, _check_whole("days", days, 1, 366), month, day,
        _check_whole("allow_missing", allow_missing, 0, 365), _window(window), _recurrence(recurrence),
        _check_whole("min_years", min_years, 3, 100000), limits, *_basin_arguments(basin), bool(extrapolate))


def _date(day_number):
    return np.datetime64(int(day_number), "D")


def _minima_table(result):
    """The years as a pandas DataFrame indexed by year (a dict of arrays without pandas)."""
    years = result["years"]
    if result.get("minima_given"):
        columns = {
            "minimum": np.array([y["minimum"] for y in years], dtype=np.float64),
            "counted": np.ones(len(years), dtype=bool),
        }
        index = np.array([y["year"] for y in years], dtype=np.int64)
        try:
            import pandas as pd
        except ImportError:
            return {"year": index, **columns}
        return pd.DataFrame(columns, index=pd.Index(index, name="year"))
    columns = {
        "minimum": np.array([y["minimum"] for y in years], dtype=np.float64),
        "end_date": np.array([_date(y["minimum_day"]) if y["counted"] else np.datetime64("NaT")
                              for y in years], dtype="datetime64[D]"),
        "counted": np.array([y["counted"] for y in years], dtype=bool),
        "missing_days": np.array([y["missing"] for y in years], dtype=np.int64),
        # Counted despite days without a flow (--allow-missing): its minimum may be too high.
        "flagged": np.array([y["flagged"] for y in years], dtype=bool),
        "reason": [y["verdict"] for y in years],
        "provisional": np.array([y["provisional"] for y in years], dtype=np.int64),
        "estimated": np.array([y["estimated"] for y in years], dtype=np.int64),
        "ice": np.array([y["ice"] for y in years], dtype=np.int64),
        "first_date": np.array([_date(y["first_day"]) for y in years], dtype="datetime64[D]"),
        "last_date": np.array([_date(y["last_day"]) for y in years], dtype="datetime64[D]"),
    }
    index = np.array([y["year"] for y in years], dtype=np.int64)
    try:
        import pandas as pd
    except ImportError:
        return {"year": index, **columns}
    return pd.DataFrame(columns, index=pd.Index(index, name="year"))


@dataclasses.dataclass(frozen=True)
class Statistic:
    """One statistic Q(n,T): at-site with its 90 percent confidence limits,
    and, from weighted(), the regression's estimate with its prediction
    interval and the weighted estimate with its interval (NaN where none)."""

    label: str
    recurrence: float
    p: float
    p_fitted: float
    zero: bool
    k: float
    value: float
    lower: float
    upper: float
    variance: float
    regression: float = math.nan
    regression_lo: float = math.nan
    regression_hi: float = math.nan
    weighted: float = math.nan
    weighted_lo: float = math.nan
    weighted_hi: float = math.nan
    weighted_variance: float = math.nan


@dataclasses.dataclass(frozen=True)
class GageResult:
    """What `q7est gage` reports of a record."""

    minima: object          # annual_minima()'s table
    fitted: bool
    refusal: str            # why not fitted, or ""
    years: int              # counted years, zero years included
    zero_years: int
    p0: float
    n: int                  # nonzero years fitted
    mean: float             # of the log10 of the nonzero minima
    sd: float
    skew: float
    statistics: dict        # label ("Q(7,10)") -> Statistic
    note: str               # the notes, then the warnings, as the machine rows' note
    regression_status: str  # the batch's status for the basin, "" without one
    regression_note: str
    days: int
    warnings: tuple = ()    # short record, skew beyond ±2, low outliers: what to check
    limits: str = "exact"   # how the confidence limits were found: "exact" or "approximate"

    def __getitem__(self, label):
        return self.statistics[label]


def _result(result, days, limits="exact"):
    fit = result["fit"]
    statistics = {}
    for s in result["statistics"]:
        fields = {f.name: s[f.name] for f in dataclasses.fields(Statistic)}
        statistics[s["label"]] = Statistic(**fields)
    return GageResult(
        minima=_minima_table(result), fitted=fit["fitted"], refusal=fit["refusal"], years=fit["years"],
        zero_years=fit["zero_years"], p0=fit["p0"], n=fit["n"], mean=fit["mean"], sd=fit["sd"],
        skew=fit["skew"], statistics=statistics, note=result["note"],
        regression_status=result["regression_status"], regression_note=result["regression_note"], days=days,
        warnings=tuple(result["warnings"]), limits=limits)


def annual_minima(dates, flows=None, days=7, year_start="04-01", allow_missing=0, window="rolling",
                  qualifiers=None, exclude_qualifiers=None, thousands=None):
    """The years of a daily record, as `q7est gage` finds them: a DataFrame
    indexed by year (named by the calendar year in which it ends) with the
    n-day minimum and the date its period ends on (NaN, NaT for a year left
    out), whether it counted, its days without a flow, whether it was
    counted despite them (flagged), the reason, and its provisional,
    estimated and ice-affected days."""
    reading = {"qualifiers": qualifiers, "exclude_qualifiers": exclude_qualifiers, "thousands": thousands}
    return _minima_table(_analyse(dates, flows, days, year_start, allow_missing, _DEFAULT_RECURRENCE, 3,
                                  window=window, reading=reading))


def at_site(dates, flows=None, days=7, year_start="04-01", allow_missing=0, recurrence=_DEFAULT_RECURRENCE,
            min_years=10, window="rolling", limits="exact", qualifiers=None, exclude_qualifiers=None,
            thousands=None):
    """The at-site statistics of a daily record: the log-Pearson type III fit
    of its annual minima and each Q(n,T) with its 90 percent confidence
    limits, equal to `q7est gage`'s. A record too short is not an error: its
    result has fitted False and the refusal. `window="within-year"` keeps
    every n-day window inside its year; `limits="approximate"` takes the
    normal-theory approximation of the noncentral t. The limits take the
    skew as known. A zero statistic's limits are NaN."""
    reading = {"qualifiers": qualifiers, "exclude_qualifiers": exclude_qualifiers, "thousands": thousands}
    return _result(_analyse(dates, flows, days, year_start, allow_missing, recurrence, min_years,
                            window=window, limits=limits, reading=reading), days, limits)


def at_site_minima(years, minima, days=7, recurrence=_DEFAULT_RECURRENCE, min_years=10, limits="exact",
                   region=None, area=None, slope=None, precip=None, pct_region1=None, pct_region2=None,
                   pct_region3=None, extrapolate=False):
    """The at-site statistics of annual minima given as they are (a
    published table, zero years included), as `q7est gage --minima FILE`
    fits them: years ascending, each minimum 0 or above. `days` names the
    statistics (Q(7,10)); given the basin's characteristics, the regression
    and the weighted estimates as weighted() gives them."""
    years = [int(y) for y in np.asarray(years).tolist()]
    values = np.asarray([math.nan if v is None else v for v in minima], dtype=np.float64).tolist()
    basin = {"region": region, "area": area, "slope": slope, "precip": precip,
             "pct_region1": pct_region1, "pct_region2": pct_region2, "pct_region3": pct_region3}
    result = _gage.analyse_minima(years, values, _check_whole("days", days, 1, 366), _recurrence(recurrence),
                                  _check_whole("min_years", min_years, 3, 100000), limits,
                                  *_basin_arguments(basin), bool(extrapolate))
    result["minima_given"] = True
    return _result(result, days, limits)


def weighted(dates, flows=None, region=None, area=None, slope=None, precip=None, pct_region1=None,
             pct_region2=None, pct_region3=None, extrapolate=False, days=7, year_start="04-01",
             allow_missing=0, recurrence=_DEFAULT_RECURRENCE, min_years=10, window="rolling", limits="exact",
             qualifiers=None, exclude_qualifiers=None, thousands=None):
    """at_site() and the regression estimate of the gauge's basin (the batch's,
    with its status) and the two weighted by their variances, as `q7est gage
    --region R --area A --slope S` reports them."""
    basin = {"region": region, "area": area, "slope": slope, "precip": precip,
             "pct_region1": pct_region1, "pct_region2": pct_region2, "pct_region3": pct_region3}
    if all(value is None for value in basin.values()):
        raise ValueError("weighted() needs the basin's characteristics (region, area, slope, precip, or shares)")
    reading = {"qualifiers": qualifiers, "exclude_qualifiers": exclude_qualifiers, "thousands": thousands}
    return _result(_analyse(dates, flows, days, year_start, allow_missing, recurrence, min_years, basin,
                            extrapolate, window, limits, reading), days, limits)


def read_record(path, date="", flow="", thousands=None):
    """A record file read as `q7est gage` reads it, as a pandas Series of
    flows with a DatetimeIndex (NaN for missing days). When the file has a
    qualifier column (or Ice flows), attrs["qualifiers"] holds each day's
    qualifier bits by date (1 provisional, 2 estimated, 4 ice-affected),
    which at_site() and the others count. thousands="," reads "1,234" as
    1234. ValueError with the program's message for a malformed file."""
    if thousands not in (None, ","):
        raise ValueError("thousands must be \",\" or None")
    first, flows, qualifiers = _gage.read_record(str(path), date, flow, thousands or "")
    import pandas as pd

    index = pd.DatetimeIndex(np.arange(first, first + flows.size).astype("datetime64[D]"), name="date")
    series = pd.Series(flows, index=index, name="flow")
    if qualifiers.size:
        series.attrs["qualifiers"] = pd.Series(qualifiers, index=index, name="qualifiers")
    return series
