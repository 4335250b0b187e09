"""Writes examples/gage_published.txt: a made-up daily record laid out as the
national water-data services hand out daily values (tab-separated, '#'
comment lines, the header, the column-format line, a qualifier column), small
enough to check by hand:

    2001  flow 50 (A) but January 10-12, given as Ice: 3 ice-affected days
    2002  flow 50 (A) but August 1-4 at 8 (A:e, estimated) and September 15 at 11
    2003  flow 50 (A) but July 4 at 7.25 (e); October to December
          provisional (P), November 20 at 6.5
    2004  January to March 31, provisional (P), February 10-11 not listed

    /usr/bin/python3 examples/make_published_record.py   # rewrites examples/gage_published.txt
"""
import datetime
import pathlib

SPECIAL = {
    "2002-08-01": ("8", "A:e"), "2002-08-02": ("8", "A:e"), "2002-08-03": ("8", "A:e"),
    "2002-08-04": ("8", "A:e"), "2002-09-15": ("11", "A"), "2003-07-04": ("7.25", "e"),
    "2003-11-20": ("6.5", "P"),
}


def cells(day):
    text = day.isoformat()
    if text in SPECIAL:
        return SPECIAL[text]
    if datetime.date(2001, 1, 10) <= day <= datetime.date(2001, 1, 12):
        return "Ice", "A"
    return "50", "P" if day >= datetime.date(2003, 10, 1) else "A"


def main():
    lines = [
        "# Daily values of a made-up gauge, Kell Brook below the weir",
        "#",
        "# TS_ID  Parameter  Statistic  Description",
        "# 12345  00060      00003      Discharge, cubic feet per second (Mean)",
        "#",
        "# Qualifiers: A approved, P provisional, e estimated",
        "#",
        "agency_cd\tsite_no\tdatetime\t12345_00060_00003\t12345_00060_00003_cd",
        "5s\t15s\t20d\t14n\t10s",
    ]
    day = datetime.date(2001, 1, 1)
    while day <= datetime.date(2004, 3, 31):
        if not datetime.date(2004, 2, 10) <= day <= datetime.date(2004, 2, 11):
            flow, code = cells(day)
            lines.append(f"USGS\t01234567\t{day.isoformat()}\t{flow}\t{code}")
        day += datetime.timedelta(days=1)
    path = pathlib.Path(__file__).resolve().parent / "gage_published.txt"
    path.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
