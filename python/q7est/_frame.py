"""Sites in a pandas DataFrame."""

from ._sites import RESULT_COLUMNS, estimate_many


def estimate_frame(df, region="region", area="area", slope="slope", precip="precip"):
    """A copy of the DataFrame `df` with the batch's result columns added.

    region, area, slope, precip name the columns that hold the sites'
    characteristics (precip=None when no site needs one). The copy keeps the
    frame's index and every column, and adds q72, q72_lo, q72_hi, q710,
    q710_lo, q710_hi (float32, NaN for a refused site) and status, as
    estimate_many computes them. Needs pandas.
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
    taken = [column for column in RESULT_COLUMNS if column in df.columns]
    if taken:
        raise ValueError(f"the frame already has the result column {taken[0]!r}")
    results = estimate_many(
        df[region], df[area], df[slope], None if precip is None else df[precip]
    )
    out = df.copy()
    for column in RESULT_COLUMNS:
        out[column] = pd.Series(results[column], index=df.index)
    return out
