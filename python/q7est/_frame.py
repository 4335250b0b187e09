"""Sites in a pandas DataFrame."""

from . import _core
from ._sites import RESULT_COLUMNS, _estimate

_SHARES = ("pct_region1", "pct_region2", "pct_region3")


def _pandas(caller):
    try:
        import pandas as pd
    except ImportError as missing:
        raise ImportError(
            f"q7est.{caller} needs pandas, which is not installed "
            "(Debian: apt install python3-pandas); estimate_many takes plain arrays"
        ) from missing
    return pd


def _places_of(df, column):
    """Where the columns of `df` named `column` stand, names matched as the
    batch matches a header's (ASCII case and the blanks around them
    ignored: "Region" for region)."""
    wanted = _core.folded(str(column))
    return [i for i, name in enumerate(df.columns) if isinstance(name, str) and _core.folded(name) == wanted]


def _column_of(df, role, column):
    """The one column of `df` named `column`, for `role`, or None."""
    places = _places_of(df, column)
    if not places:
        return None
    if len(places) > 1:
        names = [df.columns[i] for i in places]
        if names[0] == names[1]:
            raise ValueError(
                f"the frame has {len(places)} columns named {names[0]!r} (for {role}); estimate_frame "
                f"needs exactly one: rename or drop the others")
        # The batch's words for a header with the two.
        raise ValueError(f'columns "{names[0]}" and "{names[1]}" are the same name (names match ignoring '
                         f"case and the blanks around them)")
    return df.iloc[:, places[0]]


def estimate_frame(df, region="region", area="area", slope="slope", precip="precip", *,
                   extrapolate=False, pct_region1="pct_region1", pct_region2="pct_region2",
                   pct_region3="pct_region3", threads=None):
    """A copy of the DataFrame `df` with the batch's result columns added.

    region, area, slope, precip name the columns that hold the sites'
    characteristics (precip=None when no site needs one), matched as the
    batch matches a header's names: "Region" is region. pct_region1 to
    pct_region3 name the columns of the shares of a basin across regions:
    used when the frame has them (a name other than the default must be
    there; None: not used). The copy keeps the frame's index and every
    column, and adds q72, q72_lo, q72_hi, q710, q710_lo, q710_hi (float32, NaN
    for a refused site), status and note (pandas Categorical: a code a site
    into the distinct texts) and p_zero, as estimate_many computes them, with
    `extrapolate` and `threads` as there. A cell that is text ("12 sq mi",
    from read_csv of a messy sheet) is read as the batch reads a field: its
    row is refused as the batch refuses it, the others estimated. Needs
    pandas.
    """
    pd = _pandas("estimate_frame")
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"estimate_frame takes a pandas DataFrame, not {type(df).__name__}")
    names = {"region": region, "area": area, "slope": slope, "precip": precip}
    columns = {}
    for role, column in names.items():
        if column is None and role == "precip":
            columns[role] = None
            continue
        columns[role] = _column_of(df, role, column)
        if columns[role] is None:
            hint = " (precip=None when no site needs it)" if role == "precip" else ""
            raise KeyError(f"the frame has no column {column!r} for {role}{hint}")
    shares = {}
    for role, column in zip(_SHARES, (pct_region1, pct_region2, pct_region3)):
        shares[role] = None if column is None else _column_of(df, role, column)
        if shares[role] is None and column is not None and column != role:
            raise KeyError(f"the frame has no column {column!r} for {role}")
    taken = [column for column in RESULT_COLUMNS if column in df.columns]
    if taken:
        raise ValueError(f"the frame already has the result column {taken[0]!r}")
    results, _ = _estimate(columns["region"], columns["area"], columns["slope"],
                           columns["precip"], extrapolate, shares, threads, objects=False)
    added = {}
    for column in RESULT_COLUMNS:
        values = results.pop(column)
        if column in ("status", "note"):
            codes, texts = values
            values = pd.Categorical.from_codes(codes, categories=texts)
        added[column] = values
    return _with_columns(pd, df, added)


def _with_columns(pd, df, added):
    """A copy of `df` with the columns `added` after its own, by position
    (the results are in the frame's order, whatever its index): the frame's
    columns copied once, the results taken as they are, where assigning
    each would copy it again."""
    if type(df) is not pd.DataFrame:
        # A subclass (a GeoDataFrame) keeps its type through its own copy.
        out = df.copy()
        for column in list(added):
            out[column] = added.pop(column)  # each let go once pandas has its copy
        return out
    columns = [df.iloc[:, place].array.copy() for place in range(df.shape[1])]
    out = pd.DataFrame(dict(enumerate(columns + list(added.values()))), index=df.index, copy=False)
    out.columns = df.columns.append(pd.Index(list(added)))
    out.columns.name = df.columns.name
    return out.__finalize__(df)  # its attrs and flags


def frame_meta(df, region="region", area="area", slope="slope", precip="precip", *,
               pct_region1="pct_region1", pct_region2="pct_region2", pct_region3="pct_region3"):
    """The empty frame of what estimate_frame gives for frames like `df`:
    its columns and the result columns, with their types. `df` is a pandas
    DataFrame or a dask DataFrame; the column names as for estimate_frame.
    This is the `meta` of a Dask run over partitions:

        ddf.map_partitions(q7est.estimate_frame, meta=q7est.frame_meta(ddf))

    status and note are Categorical there, with categories unknown until
    the partitions are computed.
    """
    pd = _pandas("frame_meta")
    # A dask DataFrame carries the empty pandas frame of its columns.
    empty = getattr(df, "_meta", df)
    if not isinstance(empty, pd.DataFrame):
        raise TypeError(f"frame_meta takes a pandas or dask DataFrame, not {type(df).__name__}")
    return estimate_frame(empty.iloc[:0], region, area, slope, precip,
                          pct_region1=pct_region1, pct_region2=pct_region2,
                          pct_region3=pct_region3, threads=1)
