"""The frequency curve of a gauged site as hydrologists put it in a report:
annual minima at Weibull plotting positions on a normal-probability axis,
flow on a logarithmic axis, the fitted log-Pearson type III curve with its
90 percent confidence band, Q(7,2) and Q(7,10) marked, zero years shown."""

import math

import numpy as np

from . import _gage_core as _gage
from ._gage import GageResult, at_site

# Nonexceedance probabilities with a tick, and the recurrence intervals of
# the axis above (T = 1/p).
_PROBABILITIES = (0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99)
_RECURRENCES = (1.01, 1.05, 1.25, 2, 5, 10, 20, 50, 100)


def _probit(p):
    return np.array([_gage.normal_quantile(float(x)) for x in np.atleast_1d(p)])


def _curve(result, probabilities, factor):
    """Flows of the fitted distribution at each nonexceedance probability,
    NaN where p ≤ p0 (zero flow), for K from factor(K, n)."""
    flows = []
    for p in probabilities:
        if p <= result.p0:
            flows.append(math.nan)
            continue
        fitted = p if result.zero_years == 0 else (p - result.p0) / (1 - result.p0)
        k = factor(_gage.frequency_factor(result.skew, fitted), result.n)
        flows.append(10 ** (result.mean + k * result.sd))
    return np.array(flows)


def plot_frequency(data, axes=None, flows=None, title=None, units="cubic feet per second", **options):
    """Draws the frequency curve of a record: `data` a GageResult (at_site() or
    weighted()), or a pandas Series of daily flows (or dates with `flows`),
    analysed by at_site(**options). Returns the matplotlib Axes."""
    result = data if isinstance(data, GageResult) else at_site(data, flows, **options)
    if axes is None:
        from ._plot import _import_pyplot

        axes = _import_pyplot().figure(figsize=(8, 5.5)).add_subplot()
    if not result.fitted:
        raise ValueError(f"nothing to draw: {result.refusal}")

    table = result.minima
    minima = np.asarray(table["minimum"], dtype=float)[np.asarray(table["counted"], dtype=bool)]
    ordered = np.sort(minima)
    positions = np.arange(1, ordered.size + 1) / (ordered.size + 1)  # Weibull: i/(N+1)
    nonzero = ordered > 0
    axes.plot(_probit(positions[nonzero]), ordered[nonzero], "o", color="tab:blue", markersize=5,
              label=f"annual {result.days}-day minima ({nonzero.sum()})", zorder=3)

    p = np.linspace(_gage.normal_quantile(0.005), _gage.normal_quantile(0.995), 200)
    p = np.array([0.5 * math.erfc(-x / math.sqrt(2)) for x in p])
    x = _probit(p)
    fitted = _curve(result, p, lambda k, n: k)
    lower = _curve(result, p, lambda k, n: _gage.confidence_factors(k, n, result.limits)[0])
    upper = _curve(result, p, lambda k, n: _gage.confidence_factors(k, n, result.limits)[1])
    axes.fill_between(x, lower, upper, color="tab:blue", alpha=0.15, linewidth=0,
                      label="90 percent confidence band")
    axes.plot(x, fitted, "-", color="tab:blue", linewidth=1.5, label="log-Pearson type III fit")

    axes.set_yscale("log")
    shown = np.concatenate([ordered[nonzero], fitted[np.isfinite(fitted)], lower[np.isfinite(lower)]])
    bottom = shown[shown > 0].min() / 1.6
    top = shown.max() * 1.6
    if (~nonzero).any():
        zero_x = _probit(positions[~nonzero])
        axes.plot(zero_x, np.full(zero_x.size, bottom * 1.15), "v", color="tab:red", markersize=7,
                  label=f"zero years ({(~nonzero).sum()}), drawn at the foot", zorder=3, clip_on=False)
    for label, colour in (("Q(%d,2)" % result.days, "tab:green"), ("Q(%d,10)" % result.days, "tab:orange")):
        s = result.statistics.get(label)
        if s is None:
            continue
        px = _gage.normal_quantile(s.p)
        if s.zero or not s.value > 0:
            axes.annotate(f"{label} = 0", (px, bottom * 1.15), xytext=(6, 10), textcoords="offset points",
                          color=colour, fontsize=9)
            continue
        axes.plot([px], [s.value], "D", color=colour, markersize=8, zorder=4,
                  label=f"{label} = {s.value:.3g} ({s.lower:.3g} to {s.upper:.3g})")
        axes.vlines(px, bottom, s.value, colors=colour, linestyles=":", linewidth=1)
    axes.set_ylim(bottom, top)
    from matplotlib import ticker

    # Flows as plain numbers, at 1, 2 and 5 of each decade.
    axes.yaxis.set_major_locator(ticker.LogLocator(subs=(1.0, 2.0, 5.0)))
    axes.yaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: f"{value:g}"))
    axes.yaxis.set_minor_formatter(ticker.NullFormatter())
    axes.set_xlim(x[0], x[-1])
    ticks = [q for q in _PROBABILITIES if p[0] <= q <= p[-1]]
    axes.set_xticks(_probit(ticks))
    axes.set_xticklabels([f"{q:g}" for q in ticks])
    axes.set_xlabel("Nonexceedance probability")
    axes.set_ylabel(f"{result.days}-day low flow, {units}")
    above = axes.secondary_xaxis("top")
    above.set_xticks(_probit([1 / t for t in _RECURRENCES]))
    above.set_xticklabels([f"{t:g}" for t in _RECURRENCES])
    above.set_xlabel("Recurrence interval, years")
    axes.grid(True, which="both", color="0.9", linewidth=0.6)
    axes.legend(loc="upper left", fontsize=8, framealpha=0.9)
    if title:
        axes.set_title(title)
    return axes


def _frequency_command(arguments):
    import sys

    from ._gage import read_record

    try:
        series = read_record(arguments.file, arguments.date or "", arguments.flow or "")
        result = at_site(series, days=arguments.days, year_start=arguments.year_start,
                         allow_missing=arguments.allow_missing)
        if not result.fitted:
            raise ValueError(f"{arguments.file}: {result.refusal}")
    except ValueError as refusal:
        print(f"q7est: {refusal}", file=sys.stderr)
        return 1
    from matplotlib.figure import Figure

    figure = Figure(figsize=(8, 5.5))
    plot_frequency(result, figure.add_subplot(), title=arguments.title or arguments.file)
    try:
        figure.savefig(arguments.output, bbox_inches="tight", dpi=arguments.dpi)
    except (OSError, ValueError) as error:
        print(f"q7est: cannot write {arguments.output}: {error}", file=sys.stderr)
        return 1
    return 0


def add_frequency_command(commands):
    """`python3 -m q7est frequency FILE -o curve.png`, among `commands`."""
    frequency = commands.add_parser(
        "frequency",
        help="draw the frequency curve of a daily-flow record",
        description="Draws the annual minima of a daily-flow record (read as q7est gage reads it) "
        "with the fitted log-Pearson type III curve, its 90 percent confidence band and "
        "Q(7,2) and Q(7,10) marked.",
    )
    frequency.add_argument("file", help="the record: CSV or tab-separated, with date and flow columns")
    frequency.add_argument("-o", "--output", required=True,
                           help="the picture to write; its suffix (.png, .svg, .pdf) gives the format")
    frequency.add_argument("--date", help="the date column (default: date)")
    frequency.add_argument("--flow", help="the flow column (default: flow)")
    frequency.add_argument("--days", type=int, default=7, help="the n of the n-day minima (default 7)")
    frequency.add_argument("--year-start", default="04-01", help="the first day of each year (default 04-01)")
    frequency.add_argument("--allow-missing", type=int, default=0,
                           help="count a year with up to N days without a flow (default 0)")
    frequency.add_argument("--title", help="the picture's title (default: the file's name)")
    frequency.add_argument("--dpi", type=float, default=120, help="dots per inch of a PNG (default 120)")
    frequency.set_defaults(run=_frequency_command)
