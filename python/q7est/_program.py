"""The q7est program that `python3 -m q7est batch` runs."""

import os
import shutil
from pathlib import Path

PROGRAM_VARIABLE = "Q7EST_PROGRAM"

HOW_FOUND = (
    "The program is the first of: the file named by the environment variable "
    f"{PROGRAM_VARIABLE}; q7est in the build directory, when the package is imported "
    "from <build>/python; <prefix>/bin/q7est, when the package is installed under "
    "<prefix>/lib/python3/dist-packages (or python3.X); q7est on PATH."
)


def _runnable(path):
    return path is not None and os.path.isfile(path) and os.access(path, os.X_OK)


def find_program():
    """The path of the q7est program, or None."""
    given = os.environ.get(PROGRAM_VARIABLE)
    if given:
        return given if _runnable(given) else None
    package = Path(__file__).resolve().parent
    beside = [
        package.parent.parent / "q7est",  # <build>/python/q7est -> <build>/q7est
        package.parents[3] / "bin" / "q7est" if len(package.parents) > 3 else None,
    ]
    for candidate in beside:
        if candidate is not None and _runnable(candidate):
            return str(candidate)
    return shutil.which("q7est")
