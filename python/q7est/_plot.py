"""The estimates and their intervals as a matplotlib picture."""

import math
import os
import sys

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


def _table(results, ids):
    """The site labels and the result columns of `results` as arrays."""
    if hasattr(results, "columns") and hasattr(results, "index"):  # a DataFrame
        missing = [column for column in _NEEDED if column not in results.columns]
        if missing:
            raise ValueError(f"the frame lacks the result column {missing[0]!r} (see estimate_frame)")
        if ids is None:
            ids = results["site_id"] if "site_id" in results.columns else results.index
        columns = {column: results[column].to_numpy() for column in _NEEDED}
    elif isinstance(results, SiteEstimate):
        columns = {column: np.asarray([getattr(results, column)]) for column in _NEEDED}
    elif hasattr(results, "keys"):  # estimate_many's dict
        missing = [column for column in _NEEDED if column not in results]
        if missing:
            raise ValueError(f"the results lack {missing[0]!r} (see estimate_many)")
        columns = {column: np.asarray(results[column]) for column in _NEEDED}
        if ids is None and "site_id" in results:
            ids = results["site_id"]
    else:  # a sequence of SiteEstimate
        sites = list(results)
        columns = {
            column: np.asarray([getattr(site, column) for site in sites])
            for column in _NEEDED
        }
    count = len(columns["status"])
    labels = [str(number + 1) for number in range(count)] if ids is None else [str(i) for i in ids]
    if len(labels) != count:
        raise ValueError(f"{len(labels)} site ids for {count} sites")
    numbers = {column: np.asarray(columns[column], dtype=np.float64) for column in _VALUES}
    return labels, numbers, [str(status) for status in columns["status"]]


def _flow_limits(numbers, estimated):
    """The ends of the log flow axis: every positive value inside, with room."""
    values = np.concatenate([numbers[column][estimated] for column in _VALUES])
    positive = values[np.isfinite(values) & (values > 0)]
    if positive.size == 0:
        return 0.01, 1.0
    low = 10.0 ** math.floor(math.log10(positive.min()) - 0.3)
    high = 10.0 ** math.ceil(math.log10(positive.max()) + 0.1)
    return low, high


def picture_height(estimated, refused):
    """Inches for a picture of so many sites: half an inch a site, a line of
    the note for each refused one, at most 100 inches in all."""
    return min(1.8 + 0.5 * max(estimated, 1) + 0.16 * refused, 100.0)


def plot_intervals(results, ax=None, *, ids=None, title=None):
    """Draws each site's Q(7,2) and Q(7,10) with its 90 percent interval.

    results: estimate_frame's DataFrame (ids from its site_id column, else its
    index), estimate_many's dict, a SiteEstimate or a sequence of them; ids:
    the site labels (default 1, 2, ...). Each estimated site is one row of the
    picture, labelled by its id: a point for each estimate, with whiskers to
    its lower and upper limit, on a log flow axis. A zero flow (region 1's
    zero-flow rule) cannot stand on a log axis: it is drawn as a triangle at
    the axis's left end and labelled "0"; a lower limit of zero runs to that
    end. An extrapolated site (status "extrapolated") has no interval: its
    points are hollow, without whiskers. Sites not estimated are listed, with
    their status, in a note below.
    Draws on `ax`, or on a new figure (matplotlib's pyplot; the Agg backend
    when there is no display). Returns the Axes.
    """
    labels, numbers, statuses = _table(results, ids)
    estimated = np.array([status in ESTIMATED_STATUSES for status in statuses], dtype=bool)
    rows = np.flatnonzero(estimated)
    extrapolated = np.array([statuses[row] == "extrapolated" for row in rows], dtype=bool)
    if ax is None:
        plt = _import_pyplot()
        _, ax = plt.subplots(figsize=(8, picture_height(len(rows), len(statuses) - len(rows))))
    low, high = _flow_limits(numbers, estimated)
    ax.set_xscale("log")
    ax.set_xlim(low, high)
    positions = np.arange(len(rows), dtype=np.float64)
    for column, label, marker, colour, offset in _STATISTICS:
        value = numbers[column][rows]
        lower = numbers[column + "_lo"][rows]
        upper = numbers[column + "_hi"][rows]
        y = positions + offset
        drawn = value > 0
        # Whiskers: a limit of zero runs to the left end of the axis. An
        # extrapolated site has none: its limits are withheld.
        whiskered = ~extrapolated
        left = np.where(lower > 0, lower, low)[whiskered]
        ax.hlines(y[whiskered], left, np.maximum(upper[whiskered], left), colors=colour,
                  linewidth=1.5)
        for kind, hollow, suffix, words in ((~extrapolated, False, "", ""),
                                            (extrapolated, True, "_extrapolated",
                                             " extrapolated, no interval")):
            face = {"markerfacecolor": "none"} if hollow else {}
            shown = drawn & kind
            ax.plot(value[shown], y[shown], linestyle="none", marker=marker, color=colour,
                    label=label + words, gid=column + suffix, **face)
            zero = ~drawn & kind
            ax.plot(np.full(int(zero.sum()), low), y[zero], linestyle="none", marker="<",
                    markersize=8, color=colour,
                    label=f"{label} zero flow{',' if hollow else ''}{words}, at the left end",
                    gid=column + "_zero" + suffix, clip_on=False, **face)
        zero = ~drawn
        for row in y[zero]:
            ax.annotate("0", (low, row), xytext=(7, 0), textcoords="offset points",
                        va="center", fontsize=8, color=colour)
    ax.set_yticks(positions, [labels[row] for row in rows])
    ax.set_ylim(max(len(rows), 1) - 0.5, -0.5)
    ax.set_xlabel("flow, cubic feet per second (log scale)")
    ax.set_title(title or "Low flows with 90 percent prediction intervals")
    ax.grid(axis="x", which="major", alpha=0.3)
    handles, names = ax.get_legend_handles_labels()
    keep = [(handle, name) for handle, name in zip(handles, names) if len(handle.get_xdata())]
    if keep:
        ax.legend(*zip(*keep), loc="best", fontsize=8)
    refused = [f"{labels[row]}: {statuses[row]}" for row in np.flatnonzero(~estimated)]
    if refused:
        ax.annotate("Not estimated:\n" + "\n".join(refused), (0, 0), xycoords="axes fraction",
                    xytext=(0, -36), textcoords="offset points", va="top", fontsize=8,
                    annotation_clip=False)
    return ax
