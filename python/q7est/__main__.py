"""python3 -m q7est: draw a batch file's estimates, or run the batch."""

import argparse
import csv
import subprocess
import sys

from . import _core
from ._plot import picture_height, plot_intervals
from ._frequency_plot import add_frequency_command
from ._program import HOW_FOUND, find_program
from ._sites import ESTIMATED_STATUSES, RESULT_COLUMNS

_SITE_COLUMNS = ("site_id", "region", "area", "slope", "precip")
# Read when the header has them: a basin across regions.
_SHARE_COLUMNS = ("pct_region1", "pct_region2", "pct_region3")


class _Refusal(Exception):
    pass


def _read_sites(path, extrapolate=False):
    """The sites of a batch CSV file, estimated as the batch estimates them."""
    try:
        source = sys.stdin if path == "-" else open(path, newline="", encoding="utf-8")
    except OSError as error:
        raise _Refusal(f"{path}: cannot open: {error.strerror}") from error
    with source:
        rows = csv.reader(source)
        header = next(rows, None)
        if header is None:
            raise _Refusal(f"{path}:1: the file is empty; the header must name the columns site_id, region, area, slope and precip")
        header = [name.strip() for name in header]
        for name in _SITE_COLUMNS:
            if name not in header:
                raise _Refusal(f"{path}:1: the header lacks the column {name}")
        where = {name: header.index(name) for name in _SITE_COLUMNS}
        # A share column the file lacks is an empty field in every row.
        shares = [header.index(name) if name in header else None for name in _SHARE_COLUMNS]
        ids = []
        columns = {column: [] for column in RESULT_COLUMNS}
        for row in rows:
            if not row or row == [""]:
                continue
            if len(row) != len(header):
                raise _Refusal(
                    f"{path}:{rows.line_num}: row has {len(row)} fields, the header has {len(header)}"
                )
            ids.append(row[where["site_id"]])
            # The batch's own reading of the fields and its statuses.
            fields = [row[where[name]] for name in _SITE_COLUMNS[1:]]
            fields += ["" if index is None else row[index] for index in shares]
            site = _core.estimate_fields(*fields, extrapolate)
            for column, value in zip(RESULT_COLUMNS, site):
                columns[column].append(value)
    return ids, columns


def _plot(arguments):
    try:
        ids, results = _read_sites(arguments.file, arguments.extrapolate)
    except _Refusal as refusal:
        print(f"q7est: {refusal}", file=sys.stderr)
        return 1
    from matplotlib.figure import Figure

    estimated = sum(status in ESTIMATED_STATUSES for status in results["status"])
    refused = len(ids) - estimated
    figure = Figure(figsize=(8, picture_height(estimated, refused)))
    axes = figure.add_subplot()
    plot_intervals(results, axes, ids=ids, title=arguments.title)
    try:
        figure.savefig(arguments.output, bbox_inches="tight", dpi=arguments.dpi)
    except (OSError, ValueError) as error:
        print(f"q7est: cannot write {arguments.output}: {error}", file=sys.stderr)
        return 1
    return 0


def _batch(arguments):
    return _run_batch(arguments.arguments)


def _run_batch(arguments):
    program = find_program()
    if program is None:
        print(f"q7est: cannot find the q7est program ({HOW_FOUND})", file=sys.stderr)
        return 127
    sys.stdout.flush()
    # The program on the same standard streams, as a shell would start it.
    status = subprocess.run([program, "batch", *arguments]).returncode
    return 128 - status if status < 0 else status


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m q7est",
        description="Low-flow estimates for ungaged stream sites in Carrowmey.",
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    plot = commands.add_parser(
        "plot",
        help="draw the estimates of a batch CSV file",
        description="Draws each site's Q(7,2) and Q(7,10) with its 90 percent prediction "
        "interval, from a CSV file with the batch's columns site_id, region, area, slope "
        "and precip (and pct_region1 to pct_region3 for basins across regions, when the "
        "file has them), read and refused as the batch reads and refuses them.",
    )
    plot.add_argument("file", help="the CSV file of sites ('-' for standard input)")
    plot.add_argument("-o", "--output", required=True,
                      help="the picture to write; its suffix (.png, .svg, .pdf) gives the format")
    plot.add_argument("--title", help="the picture's title")
    plot.add_argument("--dpi", type=float, default=120, help="dots per inch of a PNG (default 120)")
    plot.add_argument("--extrapolate", action="store_true",
                      help="estimate values outside the applicable ranges (positive and finite) "
                      "by the same equations, without intervals, as q7est batch --extrapolate")
    plot.set_defaults(run=_plot)
    batch = commands.add_parser(
        "batch",
        help="run q7est batch",
        description="Runs the q7est program's batch mode with the arguments given "
        "(a CSV file, --format jsonl; see q7est --help) on the same standard input, "
        "output and error, and exits with its status. " + HOW_FOUND,
    )
    batch.add_argument("arguments", nargs=argparse.REMAINDER, help="the arguments of q7est batch")
    batch.set_defaults(run=_batch)
    add_frequency_command(commands)
    argv = sys.argv[1:] if argv is None else argv
    # Everything after "batch" is the program's, options included; only
    # "batch --help" alone is this command's.
    if argv[:1] == ["batch"] and argv[1:] not in (["-h"], ["--help"]):
        return _run_batch(argv[1:])
    arguments = parser.parse_args(argv)
    return arguments.run(arguments)


if __name__ == "__main__":
    sys.exit(main())
