"""Writes examples/gage.csv: a made-up daily-flow record of 33 years for a
gauge on a small stream in region 3 (Kell Brook at the mill, 100 square
miles, slope 10 feet per mile), with what real records have: a missing week,
ice-affected days coded "Ice", a day the file skips, and one year in which
the stream went dry.

    /usr/bin/python3 examples/make_gage_record.py   # rewrites examples/gage.csv
"""
import math
import pathlib

import numpy as np


def main():
    rng = np.random.default_rng(7)
    days = np.arange(np.datetime64("1990-10-01"), np.datetime64("2023-10-01"))
    day_of_year = (days - days.astype("datetime64[Y]")).astype(int)
    # A wet spring and a dry late summer, about a log-normal flow of each year.
    season = 1.2 * np.cos(2 * math.pi * (day_of_year - 75) / 365.25)
    years = days.astype("datetime64[Y]").astype(int) + 1970
    level = {y: rng.normal(2.2, 0.25) for y in range(1990, 2024)}
    noise = np.convolve(rng.normal(0, 0.12, days.size), np.ones(5) / 5, mode="same")
    flows = 10 ** (np.array([level[y] for y in years]) + season + noise)
    text = [f"{f:.3g}" for f in flows]
    dates = [str(d) for d in days]
    dry = (days >= np.datetime64("2002-08-20")) & (days < np.datetime64("2002-09-02"))
    for i in np.flatnonzero(dry):
        text[i] = "0"
    for i in np.flatnonzero((days >= np.datetime64("2011-06-03")) & (days < np.datetime64("2011-06-10"))):
        text[i] = ""
    for i in np.flatnonzero((days >= np.datetime64("1996-01-10")) & (days < np.datetime64("1996-01-20"))):
        text[i] = "Ice"
    skipped = dates.index("2017-03-05")
    lines = ["# Kell Brook at the mill (made up by examples/make_gage_record.py)",
             "# daily mean flow, cubic feet per second", "date,flow"]
    lines += [f"{d},{t}" for i, (d, t) in enumerate(zip(dates, text)) if i != skipped]
    path = pathlib.Path(__file__).with_name("gage.csv")
    path.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
