"""The estimates and their intervals as a matplotlib picture."""

import itertools
import math
import numbers
import os
import sys
from typing import NamedTuple

import numpy as np

from ._sites import ESTIMATED_STATUSES, RESULT_COLUMNS, SiteEstimate

# The columns a picture needs: the six values and the status.
_VALUES = RESULT_COLUMNS[:6]
_NEEDED = (*_VALUES, "status")

# (column, label, marker, colour, offset of its row from the site's line)
_STATISTICS = (
    ("q72", "Q(7,2)", "o", "tab:blue", -0.14),
    ("q710", "Q(7,10)", "s", "tab:orange", 0.14),
)

# color_by="region": the colour of each region's sites, and of a basin
# across regions (no single region).
_REGION_COLOURS = ((1, "region 1", "tab:blue"), (2, "region 2", "tab:green"),
                   (3, "region 3", "tab:red"), (None, "across regions", "tab:purple"))

# The sites one figure shows readably: a row of half an inch each, the list
# of refused sites a line each. More are refused before anything is drawn
# (see plot_pages).
SITES_PER_FIGURE = 40

# Labels longer than this are cut, so that no text can push the picture out
# of its canvas: a site id on the flow axis, a line of the refused list.
_LABEL_LENGTH = 30
_LINE_LENGTH = 100

SORT_KEYS = ("q72", "q710")


def _import_pyplot():
    try:
        import matplotlib
    except ImportError as missing:
        raise ImportError(
            "q7est.plot_intervals needs matplotlib, which is not installed "
            "(Debian: apt install python3-matplotlib)"
        ) from missing
    # Without a display, draw to files; a backend already chosen stays.
    headless = not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    if headless and "matplotlib.pyplot" not in sys.modules and "MPLBACKEND" not in os.environ:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt


class _Sites(NamedTuple):
    """Sites to draw: labels, float64 result columns, statuses, regions
    (float64, NaN for a basin across regions; None when unknown)."""

    labels: list
    numbers: dict
    statuses: list
    regions: object

    def take(self, rows):
        return _Sites([self.labels[row] for row in rows],
                      {column: values[rows] for column, values in self.numbers.items()},
                      [self.statuses[row] for row in rows],
                      None if self.regions is None else self.regions[rows])


def _is_frame(results):
    return hasattr(results, "columns") and hasattr(results, "index")


def _site_count(results):
    """The number of sites in `results`, without reading them."""
    if _is_frame(results):
        return len(results.index)
    if isinstance(results, SiteEstimate):
        return 1
    if hasattr(results, "keys"):
        if "status" not in results:
            raise ValueError("the results lack 'status' (see estimate_many)")
        return len(results["status"])
    return len(results)


def _shown(text, length):
    """A label as drawn: cut to `length`, and its dollar signs plain (a pair
    of them would start matplotlib's mathematical text, which a site id or a
    field echoed in a status may not parse as)."""
    if len(text) > length:
        text = text[:length - 1] + "\N{HORIZONTAL ELLIPSIS}"
    return text.replace("$", "\\$")


def _first(values, count):
    """The first `count` items of a sequence, array, Series or iterable."""
    return list(itertools.islice(iter(values), count))


def _region_number(region):
    try:
        return float(region)
    except (TypeError, ValueError):  # None, pandas' NA
        return math.nan


def _table(results, ids, regions, count):
    """The first `count` sites of `results` as _Sites."""
    total = _site_count(results)
    if _is_frame(results):
        missing = [column for column in _NEEDED if column not in results.columns]
        if missing:
            raise ValueError(f"the frame lacks the result column {missing[0]!r} (see estimate_frame)")
        if ids is None:
            ids = results["site_id"] if "site_id" in results.columns else results.index
        if regions is None and "region" in results.columns:
            regions = results["region"]
        results = results.iloc[:count]
        columns = {column: _first(results[column], count) for column in _NEEDED}
    elif isinstance(results, SiteEstimate):
        columns = {column: [getattr(results, column)] for column in _NEEDED}
    elif hasattr(results, "keys"):  # estimate_many's dict
        missing = [column for column in _NEEDED if column not in results]
        if missing:
            raise ValueError(f"the results lack {missing[0]!r} (see estimate_many)")
        columns = {column: _first(results[column], count) for column in _NEEDED}
        if ids is None and "site_id" in results:
            ids = results["site_id"]
        if regions is None and "region" in results:
            regions = results["region"]
    else:  # a sequence of SiteEstimate
        sites = _first(results, count)
        columns = {column: [getattr(site, column) for site in sites] for column in _NEEDED}
    if ids is None:
        labels = [str(number + 1) for number in range(count)]
    else:
        if len(ids) != total:
            raise ValueError(f"{len(ids)} site ids for {total} sites")
        labels = [str(site_id) for site_id in _first(ids, count)]
    if regions is not None:
        if len(regions) != total:
            raise ValueError(f"{len(regions)} regions for {total} sites")
        regions = np.array([_region_number(region) for region in _first(regions, count)],
                           dtype=np.float64)
    numbers = {column: np.asarray(columns[column], dtype=np.float64) for column in _VALUES}
    return _Sites(labels, numbers, [str(status) for status in columns["status"]], regions)


def _order(sites, sort, ascending):
    """The rows in drawing order: the estimated sites (by `sort`, those
    without that value last), then the refused ones, each in input order."""
    estimated = np.array([status in ESTIMATED_STATUSES for status in sites.statuses], dtype=bool)
    rows = np.flatnonzero(estimated)
    if sort is not None:
        key = sites.numbers[sort][rows]
        key = np.where(np.isfinite(key), key if ascending else -key, np.inf)
        rows = rows[np.argsort(key, kind="stable")]
    return np.concatenate([rows, np.flatnonzero(~estimated)])


def _flow_limits(numbers):
    """The ends of the log flow axis: every positive value inside, with room."""
    values = np.concatenate([numbers[column] for column in _VALUES])
    positive = values[np.isfinite(values) & (values > 0)]
    if positive.size == 0:
        return 0.01, 1.0
    low = 10.0 ** math.floor(math.log10(positive.min()) - 0.3)
    high = 10.0 ** math.ceil(math.log10(positive.max()) + 0.1)
    return low, high


def _picture_height(estimated, refused):
    """Inches for a picture of so many sites: the title, the flow axis and
    its label, half an inch a site, a line of the note for each refused one."""
    note = 0.3 + 0.16 * refused if refused else 0.0
    return 1.9 + 0.5 * max(estimated, 1) + note


def _check_options(sort, color_by, max_sites, first):
    if sort is not None and sort not in SORT_KEYS:
        raise ValueError(f"sort must be one of {', '.join(SORT_KEYS)} or None, not {sort!r}")
    if color_by not in (None, "statistic", "region"):
        raise ValueError(f"color_by must be 'statistic' or 'region', not {color_by!r}")
    for name, value in (("max_sites", max_sites), ("first", first)):
        if value is not None and (isinstance(value, bool) or not isinstance(value, numbers.Integral)
                                  or value < 1):
            raise ValueError(f"{name} must be a whole number from 1, not {value!r}")


def _too_many_sites(count, max_sites):
    """What plot_intervals says of more sites than one figure shows."""
    return (f"{count} sites are more than one readable figure shows (max_sites={max_sites}): "
            f"first={max_sites} draws the first {max_sites}, pages=True draws them "
            f"{max_sites} a figure")


def plot_intervals(results, ax=None, *, ids=None, title=None, sort=None, ascending=True,
                   color_by=None, regions=None, max_sites=SITES_PER_FIGURE, first=None,
                   pages=False):
    """Draws each site's Q(7,2) and Q(7,10) with its 90 percent interval.

    results: estimate_frame's DataFrame (ids from its site_id column, else its
    index), estimate_many's dict, a SiteEstimate or a sequence of them; ids:
    the site labels (default 1, 2, ...). Each estimated site is one row of the
    picture, labelled by its id: a point for each estimate, with whiskers to
    its lower and upper limit, on a log flow axis. A zero flow (region 1's
    zero-flow rule) cannot stand on a log axis: it is drawn as a triangle at
    the axis's left end and labelled "0"; a lower limit of zero runs to that
    end. A value the equations did not give (NaN, as region 2's Q(7,10)
    without a slope) is written "not estimated" at the left end, never
    drawn as a flow. An extrapolated site (status "extrapolated") has no
    interval: its points are hollow, without whiskers. Refused sites are
    listed, with their status, in a note below the flow axis ("Not
    estimated: ...").

    sort: "q72" or "q710" draws the estimated sites by that flow, smallest
    first (ascending=False: largest first), sites without it last; default
    the order given. color_by="region": a colour for each region (and one
    for basins across regions), the statistics told apart by their markers;
    the regions come from `regions` or the frame's (or dict's) region column
    (color_by=None or "statistic": a colour for each statistic).

    One figure shows at most `max_sites` sites (default 40): more raise
    ValueError at once, before anything is drawn. first=N draws the first N
    sites only. pages=True draws every site (or the first N), `max_sites` a
    figure, and returns an iterator of the figures (see below).

    Draws on `ax`, or on a new pyplot figure whose layout keeps every label
    and the list of refused sites inside the canvas, for a plain
    fig.savefig(...) (the Agg backend when there is no display). Returns the
    Axes.

    With pages=True, the sites are put in order first (sort across all the
    pages; the refused sites after the estimated ones), then cut into pages
    of `max_sites`. The iterator yields one matplotlib Figure a page, titled
    with its page number when there are several ("page 2 of 7"); pyplot does
    not keep them, so that each is freed once the caller lets it go, and
    memory holds one page whatever the number of sites:

        for number, figure in enumerate(q7est.plot_intervals(results, pages=True), 1):
            figure.savefig(f"intervals-{number}.png")
    """
    _check_options(sort, color_by, max_sites, first)
    if not hasattr(results, "__len__") and not isinstance(results, SiteEstimate):
        # An iterator of SiteEstimate: no more of it than can be drawn.
        wanted = first if first is not None else None if pages else max_sites + 1
        results = list(itertools.islice(results, wanted))
    count = _site_count(results)
    if first is not None:
        count = min(count, first)
    if pages:
        if ax is not None:
            raise ValueError("pages=True draws figures of its own, not on ax")
        sites = _table(results, ids, regions, count)
        return _pages(sites.take(_order(sites, sort, ascending)), max_sites, title, color_by)
    if count > max_sites:
        raise ValueError(_too_many_sites(count, max_sites))
    sites = _table(results, ids, regions, count)
    sites = sites.take(_order(sites, sort, ascending))
    if ax is None:
        ax = _new_figure(sites, _import_pyplot().figure).add_subplot()
        _draw(ax, sites, title, color_by, whole_figure=True)
    else:
        _draw(ax, sites, title, color_by, whole_figure=False)
    return ax


def _pages(sites, per_page, title, color_by):
    """The figures of sites in order, `per_page` a figure."""
    from matplotlib.figure import Figure

    pages = max(math.ceil(len(sites.statuses) / per_page), 1)
    heading = title or "Low flows with 90 percent prediction intervals"
    for page in range(pages):
        shown = sites.take(np.arange(page * per_page, min((page + 1) * per_page,
                                                          len(sites.statuses))))
        ax = _new_figure(shown, Figure).add_subplot()
        _draw(ax, shown, f"{heading} (page {page + 1} of {pages})" if pages > 1 else heading,
              color_by, whole_figure=True)
        yield ax.figure


def _new_figure(sites, make_figure):
    """A figure sized for its sites, laid out by matplotlib's constrained
    layout: the axes shrink so that the labels, the legend and the note of
    refused sites stay inside the canvas."""
    estimated = sum(status in ESTIMATED_STATUSES for status in sites.statuses)
    height = _picture_height(estimated, len(sites.statuses) - estimated)
    return make_figure(figsize=(9, height), layout="constrained")


def _groups(sites, rows, color_by):
    """(mask over rows, colour or None for the statistic's, legend label)."""
    if color_by != "region":
        return [(np.ones(len(rows), dtype=bool), None, None)]
    if sites.regions is None:
        raise ValueError("color_by='region' needs the sites' regions: a region column in the "
                         "results, or regions=")
    regions = sites.regions[rows]
    groups = []
    for region, label, colour in _REGION_COLOURS:
        mask = np.isnan(regions) if region is None else regions == region
        if mask.any():
            groups.append((mask, colour, label))
    return groups


def _draw(ax, sites, title, color_by, whole_figure):
    from matplotlib.lines import Line2D

    estimated = np.array([status in ESTIMATED_STATUSES for status in sites.statuses], dtype=bool)
    rows = np.flatnonzero(estimated)
    extrapolated = np.array([sites.statuses[row] == "extrapolated" for row in rows], dtype=bool)
    numbers = {column: values[rows] for column, values in sites.numbers.items()}
    low, high = _flow_limits(numbers)
    ax.set_xscale("log")
    ax.set_xlim(low, high)
    positions = np.arange(len(rows), dtype=np.float64)
    groups = _groups(sites, rows, color_by)
    legend = []
    for column, label, marker, statistic_colour, offset in _STATISTICS:
        value = numbers[column]
        lower = numbers[column + "_lo"]
        upper = numbers[column + "_hi"]
        y = positions + offset
        given = np.isfinite(value)
        drawn = given & (value > 0)
        zero = given & (value == 0)
        for mask, group_colour, _ in groups:
            colour = group_colour or statistic_colour
            # Whiskers: a limit of zero runs to the left end of the axis. An
            # extrapolated site has none: its limits are withheld.
            whiskered = mask & ~extrapolated & given & np.isfinite(lower) & np.isfinite(upper)
            left = np.where(lower > 0, lower, low)[whiskered]
            if whiskered.any():
                ax.hlines(y[whiskered], left, np.maximum(upper[whiskered], left),
                          colors=colour, linewidth=1.5)
            for kind, suffix in ((~extrapolated, ""), (extrapolated, "_extrapolated")):
                face = {"markerfacecolor": "none"} if suffix else {}
                # No empty series: an empty line without clipping would
                # still claim room at the figure's corner.
                shown = mask & drawn & kind
                if shown.any():
                    ax.plot(value[shown], y[shown], linestyle="none", marker=marker,
                            color=colour, gid=column + suffix, **face)
                at_zero = mask & zero & kind
                if at_zero.any():
                    ax.plot(np.full(int(at_zero.sum()), low), y[at_zero], linestyle="none",
                            marker="<", markersize=8, color=colour,
                            gid=column + "_zero" + suffix, clip_on=False, **face)
            for row in y[mask & zero]:
                ax.annotate("0", (low, row), xytext=(7, 0), textcoords="offset points",
                            va="center", fontsize=8, color=colour)
            for row in y[mask & ~given]:
                ax.annotate(f"{label} not estimated", (low, row), xytext=(4, 0),
                            textcoords="offset points", va="center", fontsize=8,
                            fontstyle="italic", color=colour, gid=column + "_not_estimated")
        # The legend's entries: only those of what was drawn.
        entry_colour = statistic_colour if color_by != "region" else "black"
        for shown, words, style in (
            (drawn & ~extrapolated, "", {"marker": marker}),
            (drawn & extrapolated, " extrapolated, no interval",
             {"marker": marker, "markerfacecolor": "none"}),
            (zero & ~extrapolated, " zero flow, at the left end", {"marker": "<"}),
            (zero & extrapolated, " zero flow, extrapolated, no interval, at the left end",
             {"marker": "<", "markerfacecolor": "none"}),
        ):
            if shown.any():
                legend.append((Line2D([], [], linestyle="none", color=entry_colour, **style),
                               label + words))
    for _, colour, name in groups:
        if name is not None:
            legend.append((Line2D([], [], linestyle="none", marker="o", color=colour), name))
    ax.set_yticks(positions, [_shown(sites.labels[row], _LABEL_LENGTH) for row in rows])
    ax.set_ylim(max(len(rows), 1) - 0.5, -0.5)
    ax.set_xlabel("flow, cubic feet per second (log scale)")
    ax.set_ylabel("site")
    ax.set_title(title or "Low flows with 90 percent prediction intervals")
    ax.grid(axis="x", which="major", alpha=0.3)
    if legend:
        # Beside the axes, where it hides no site.
        ax.legend(*zip(*legend), loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)
    refused = [_shown(f"{sites.labels[row]}: {sites.statuses[row]}", _LINE_LENGTH)
               for row in np.flatnonzero(~estimated)]
    if refused:
        # Below the flow axis's label, wherever that ends up; from the left
        # edge of a figure of its own, where the longest line fits.
        ax.annotate("Not estimated:\n" + "\n".join(refused), (0, 0),
                    xycoords=("figure fraction" if whole_figure else "axes fraction",
                              ax.xaxis.label),
                    xytext=(8 if whole_figure else 0, -10), textcoords="offset points",
                    va="top", fontsize=8, annotation_clip=False)
    return ax
