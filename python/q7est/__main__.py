"""python3 -m q7est: draw a batch file's estimates, or run the batch."""

import argparse
import math
import subprocess
import sys

from . import _core
from ._plot import SITES_PER_FIGURE, SORT_KEYS, plot_intervals
from ._frequency_plot import add_frequency_command
from ._program import HOW_FOUND, find_program
from ._sites import RESULT_COLUMNS

_SITE_COLUMNS = ("site_id", "region", "area", "slope", "precip")
# Read when the header has them: a basin across regions.
_SHARE_COLUMNS = ("pct_region1", "pct_region2", "pct_region3")
_ROLES = (*_SITE_COLUMNS, *_SHARE_COLUMNS)

# The most pages one run writes: the sites of a run are held, and sorted,
# together, so that memory stays bounded whatever the file's length.
MAX_PAGES = 100


class _Refusal(Exception):
    pass


def _delimiter(text):
    """--delimiter's value, as the batch reads it: , ; or a tab."""
    if text in (",", ";"):
        return text
    if text in ("\t", "tab", "\\t"):
        return "\t"
    raise argparse.ArgumentTypeError(f'"{text}" is not a delimiter: , ; or a tab (tab or \\t)')


def _column_mapping(text):
    """--column's value ROLE=NAME, as the batch takes it: the column NAME holds the role."""
    problem = _core.column_problem(text)
    if problem:
        raise argparse.ArgumentTypeError(problem)
    return text


def _region_of(text, decimal_comma=False):
    try:
        return float(text.replace(",", ".") if decimal_comma else text)
    except ValueError:
        return math.nan


def _read_sites(path, extrapolate=False, *, delimiter=",", mapping=(), limit=None,
                decimal_comma=False):
    """The sites of a batch CSV file, estimated as the batch estimates them:
    (site ids, the result columns with "region"), and whether the file has
    more than `limit` sites, of which only `limit` are read; with
    decimal_comma, read as q7est batch --decimal-comma reads them. The
    columns are found as the batch finds them (names matched ignoring case
    and the blanks around them, --column's "ROLE=NAME" or (role, name) in
    `mapping`), precip among those the file must have."""
    try:
        source = sys.stdin.buffer if path == "-" else open(path, "rb")
    except OSError as error:
        raise _Refusal(f"{path}: cannot open: {error.strerror}") from error
    ids = []
    columns = {column: [] for column in (*RESULT_COLUMNS, "region")}
    more = False
    with source:
        # The batch's own reader: its fields, and its faults in its words.
        rows = _core.CsvRecords(source, delimiter)
        try:
            line, header = next(((line, row) for line, row in rows if any(row)), (1, None))
            if header is None:
                raise _Refusal(f"{path}:1: no header row: the input is empty")
            try:
                assignments = [m if isinstance(m, str) else "=".join(m) for m in mapping]
                places = _core.find_columns(header, assignments, list(_SITE_COLUMNS), delimiter)
            except ValueError as error:
                raise _Refusal(f"{path}:{line}: {error}") from error
            where = dict(zip(_ROLES, places))
            for line, row in rows:
                if not any(row):
                    continue
                if len(row) != len(header):
                    noun = "field" if len(row) == 1 else "fields"
                    raise _Refusal(f"{path}:{line}: row has {len(row)} {noun}, the header has {len(header)}")
                if limit is not None and len(ids) == limit:
                    more = True
                    break
                ids.append(row[where["site_id"]])
                # The batch's own reading of the fields and its statuses; a
                # share column the file lacks is an empty field in every row.
                fields = [row[where[role]] if where[role] >= 0 else "" for role in _ROLES[1:]]
                site = _core.estimate_fields(*fields, extrapolate, decimal_comma)
                for column, value in zip(RESULT_COLUMNS, site):
                    columns[column].append(value)
                columns["region"].append(_region_of(fields[0], decimal_comma))
        except ValueError as error:  # a fault of the file, "LINE: words"
            raise _Refusal(f"{path}:{error}") from error
    return ids, columns, more


def _page_files(output):
    """The file of each page: output with %d the page number, or None for a
    PDF of several pages."""
    if "%d" in output:
        return lambda number: output.replace("%d", str(number))
    if output.lower().endswith(".pdf"):
        return None
    raise _Refusal(f"--pages writes a PDF of several pages or one picture a page: "
                   f"-o {output!r} has neither .pdf nor %d (as -o intervals-%d.png)")


def _plot(arguments):
    per_page = arguments.max_sites
    if arguments.first is not None:
        limit = arguments.first
    elif arguments.pages:
        limit = MAX_PAGES * per_page
    else:
        limit = per_page
    try:
        pages = _page_files(arguments.output) if arguments.pages else None
        # The files that write 100,5 separate their fields with ';'.
        delimiter = arguments.delimiter or (";" if arguments.decimal_comma else ",")
        ids, results, more = _read_sites(arguments.file, arguments.extrapolate,
                                         delimiter=delimiter, mapping=arguments.column,
                                         limit=limit, decimal_comma=arguments.decimal_comma)
        if more and arguments.first is None:
            if arguments.pages:
                raise _Refusal(f"{arguments.file}: more than {limit} sites, more than "
                               f"{MAX_PAGES} pages of {per_page}: --first N draws the first N")
            raise _Refusal(
                f"{arguments.file}: more than {limit} sites, more than one picture shows: "
                f"--first {limit} draws the first {limit}, --pages draws {per_page} a page "
                f"(-o intervals.pdf or -o intervals-%d.png), --max-sites N up to N a picture")
        if arguments.first is not None and not arguments.pages and len(ids) > per_page:
            raise _Refusal(f"--first {arguments.first} is more than one picture shows "
                           f"(--max-sites {per_page}): --pages draws {per_page} a page")
    except _Refusal as refusal:
        print(f"q7est: {refusal}", file=sys.stderr)
        return 1
    figures = plot_intervals(results, ids=ids, title=arguments.title, sort=arguments.sort,
                             ascending=not arguments.descending, color_by=arguments.color_by,
                             max_sites=per_page, pages=True)
    output = arguments.output
    try:
        if not arguments.pages:
            next(figures).savefig(output, dpi=arguments.dpi)
        elif pages is None:
            from matplotlib.backends.backend_pdf import PdfPages

            with PdfPages(output) as pdf:
                for figure in figures:
                    pdf.savefig(figure)
        else:
            for number, figure in enumerate(figures, 1):
                output = pages(number)
                figure.savefig(output, dpi=arguments.dpi)
    except (OSError, ValueError) as error:
        print(f"q7est: cannot write {output}: {error}", file=sys.stderr)
        return 1
    return 0


def _whole_number(text):
    try:
        number = int(text)
    except ValueError:
        number = 0
    if number < 1:
        raise argparse.ArgumentTypeError(f'"{text}" is not a whole number from 1')
    return number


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
    plot.add_argument("--delimiter", type=_delimiter, metavar="CHAR",
                      help="the field separator, as q7est batch reads it: , (the default), ; "
                      "or a tab (tab or \\t)")
    plot.add_argument("--decimal-comma", action="store_true",
                      help="read 100,5 as 100.5 (and refuse 100.5), as q7est batch "
                      "--decimal-comma; the delimiter is then ; unless --delimiter says otherwise")
    plot.add_argument("--column", type=_column_mapping, action="append", default=[],
                      metavar="ROLE=NAME",
                      help="read ROLE (site_id, region, area, slope, precip, pct_region1 to "
                      "pct_region3) from the column NAME, as --column area=DA_SQMI; repeatable")
    plot.add_argument("--sort", choices=SORT_KEYS,
                      help="draw the estimated sites by that flow, smallest first")
    plot.add_argument("--descending", action="store_true", help="with --sort: largest first")
    plot.add_argument("--color-by", choices=("statistic", "region"), default="statistic",
                      help="colour the points by statistic (the default) or by region")
    plot.add_argument("--max-sites", type=_whole_number, default=SITES_PER_FIGURE, metavar="N",
                      help=f"the most sites one picture shows (default {SITES_PER_FIGURE}); "
                      "a file with more is refused, unless --first or --pages")
    plot.add_argument("--first", type=_whole_number, metavar="N",
                      help="draw the first N sites of the file only")
    plot.add_argument("--pages", action="store_true",
                      help=f"draw every site, --max-sites a page (at most {MAX_PAGES} pages): "
                      "-o FILE.pdf writes one PDF of the pages, -o NAME-%%d.png (or .svg) a "
                      "picture a page, %%d its number from 1")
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
