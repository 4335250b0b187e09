"""Sites in a pandas DataFrame."""

from ._sites import RESULT_COLUMNS, estimate_many

_SHARES = ("pct_region1", "pct_region2", "pct_region3")


def estimate_frame(df, region="region", area="area", slope="slope", precip="precip", *,
                   extrapolate=False, pct_region1="pct_region1", pct_region2="pct_region2",
                   pct_region3="pct_region3"):
    """A copy of the DataFrame `df` with the batch's result columns added.

    region, area, slope, precip name the columns that hold the sites'
    characteristics (precip=None when no site needs one). pct_region1 to
    pct_region3 name the columns of the shares of a basin across regions:
    used when the frame has them (a name other than the default must be
    there; None: not used). The copy keeps the frame's index and every
    column, and adds q72, q72_lo, q72_hi, q710, q710_lo, q710_hi (float32, NaN
    for a refused site), status, note and p_zero, as estimate_many computes
    them, with `extrapolate` as there. Needs pandas.
    """
    try:
        import pandas as pd
    except ImportError as missing:
        raise ImportError(
            "q7est.estimate_frame needs pandas, which is not installed "
            "(Debian: apt install python3-pandas); estimate_many takes plain arrays"
        ) from missing
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"estimate_frame takes a pandas DataFrame, not {type(df).__name__}")
    names = {"region": region, "area": area, "slope": slope, "precip": precip}
    for role, column in names.items():
        if column is None and role == "precip":
            continue
        if column not in df.columns:
            hint = " (precip=None when no site needs it)" if role == "precip" else ""
            raise KeyError(f"the frame has no column {column!r} for {role}{hint}")
    shares = {}
    for role, column in zip(_SHARES, (pct_region1, pct_region2, pct_region3)):
        if column is None or (column == role and column not in df.columns):
            continue
        if column not in df.columns:
            raise KeyError(f"the frame has no column {column!r} for {role}")
        shares[role] = df[column]
    taken = [column for column in RESULT_COLUMNS if column in df.columns]
    if taken:
        raise ValueError(f"the frame already has the result column {taken[0]!r}")
    results = estimate_many(
        df[region], df[area], df[slope], None if precip is None else df[precip],
        extrapolate=extrapolate, **shares,
    )
    out = df.copy()
    for column in RESULT_COLUMNS:
        out[column] = pd.Series(results[column], index=df.index)
    return out
