"""The report's one-decimal text of the results, as the dialogue prints it."""

import math

import numpy as np

from . import _core


def report_text(values):
    """The text the dialogue's report shows for each value: the 32-bit value
    rounded to one decimal by the report's own rule, ties included, and ""
    for a value that is not estimated (NaN).

    Takes a number, a NumPy array, a list or a pandas Series (whose index the
    answer keeps); a float64 read from the batch's shortest digits is first
    taken back to the 32-bit value those digits stand for.

        report_text(100.95)    -> '100.9'   (the 32-bit value is 100.949997...)
        report_text(9.185227)  -> '9.2'
        report_text(42.25)     -> '42.3'    (a tie: the report's rule, not round-half-even)
    """
    if np.ndim(values) == 0:
        value = float(values)
        return "" if math.isnan(value) else _core.report_field(value)
    flat = np.asarray(values, dtype=np.float32).ravel()
    texts = np.empty(flat.shape, dtype=object)
    for i, value in enumerate(flat.tolist()):
        texts[i] = "" if math.isnan(value) else _core.report_field(value)
    texts = texts.reshape(np.shape(values))
    index = getattr(values, "index", None)
    if index is not None and texts.ndim == 1:
        import pandas as pd
        return pd.Series(texts, index=index, name=getattr(values, "name", None))
    return texts
