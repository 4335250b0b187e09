"""Low-flow estimates for ungaged stream sites in Carrowmey, from Python.

The estimates are those of the q7est program, computed by the same compiled
core: Q(7,2) and Q(7,10) in cubic feet per second, each with its 90 percent
prediction interval, and the batch's status for every site ("ok",
"extrapolated", or why the site was not estimated), its note (what a reader
of the numbers must know, or "") and p_zero (region 1's zero-flow
probability, NaN where region 1's equations did not run).

    estimate(region, area, slope, precip=None)        one site
    estimate_many(region, area, slope, precip=None)   arrays of sites
    estimate_frame(df)                                a pandas DataFrame of sites
    frame_meta(df)                                    the meta of a Dask run of estimate_frame
    plot_intervals(results)                           a matplotlib picture
    annual_minima, at_site, weighted (series)         a gauged site's daily record
    at_site_minima(years, minima)                     its published annual minima
    plot_frequency(series)                            its frequency curve
    basin(dem, x, y, ...)                             a basin measured on an elevation model
    plot_basin(basin)                                 its shaded relief, outline and flow path
    network(dem, ...)                                 every reach of its stream network, estimated
    plot_network(reaches, column="q710")              the reaches coloured by a statistic

Each takes extrapolate=True (values outside the applicable ranges estimated
by the same equations, without intervals) and pct_region1 to pct_region3 (a
basin across regions: the percent of its area in each); estimate_many and
estimate_frame take threads= (None, the default: every core).

`python3 -m q7est --help` shows the command line (plot, batch).
"""

from ._core import __version__
from ._sites import ESTIMATED_STATUSES, RESULT_COLUMNS, SiteEstimate, estimate, estimate_many
from ._frame import estimate_frame, frame_meta
from ._plot import plot_intervals
from ._report import report_text
from ._gage import GageResult, Statistic, annual_minima, at_site, at_site_minima, read_record, weighted
from ._frequency_plot import plot_frequency
from ._basin import BasinEstimate, basin, plot_basin
from ._network import network, plot_network

__all__ = [
    "__version__",
    "ESTIMATED_STATUSES",
    "RESULT_COLUMNS",
    "SiteEstimate",
    "estimate",
    "estimate_many",
    "estimate_frame",
    "frame_meta",
    "plot_intervals",
    "report_text",
    "GageResult",
    "Statistic",
    "annual_minima",
    "at_site",
    "at_site_minima",
    "read_record",
    "weighted",
    "plot_frequency",
    "BasinEstimate",
    "basin",
    "plot_basin",
    "network",
    "plot_network",
]
