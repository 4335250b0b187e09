"""A first column whose name begins with the bytes of a byte order mark:
the batch writes it quoted, so that its output never begins with a mark, and
both q7est and pandas read the output back with the name as it was."""

import io
import subprocess

import pandas as pd
import pytest

UTF8_MARK = b"\xef\xbb\xbf"
REST = b",site_id,region,area,slope\n"
ROW = b"first,x,3,100,10\n"
RESULT_NAMES = b"q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n"

# The first name's bytes. The file itself begins with UTF-8's mark, which
# the reader drops, so that the name may begin with another's bytes.
NAMES = [
    pytest.param(UTF8_MARK + b"name", id="UTF-8"),
    pytest.param(b"\xff\xfename", id="UTF-16 little-endian"),
    pytest.param(b"\xfe\xffname", id="UTF-16 big-endian"),
    pytest.param(b"\xff\xfe", id="UTF-16 little-endian, the name alone"),
]


def batch(program, data):
    return subprocess.run([program, "batch", "-j", "1"], input=data, capture_output=True)


@pytest.mark.parametrize("name", NAMES)
def test_the_output_reads_back_with_the_name_as_it_was(program, name):
    done = batch(program, UTF8_MARK + name + REST + ROW)
    assert (done.returncode, done.stderr) == (0, b"")
    header, row, end = done.stdout.split(b"\n")
    assert header + b"\n" == b'"' + name + b'"' + REST.rstrip(b"\n") + b"," + RESULT_NAMES
    assert row.startswith(b"first,x,3,100,10,") and row.endswith(b",ok,,") and end == b""

    # pandas, the bytes that are not UTF-8 kept as they are.
    frame = pd.read_csv(io.BytesIO(done.stdout), encoding="utf-8", encoding_errors="surrogateescape")
    assert frame.columns[0].encode("utf-8", "surrogateescape") == name
    assert frame.iloc[0, 0] == "first" and frame["status"].tolist() == ["ok"]

    # q7est reads it as text (no "the file is UTF-16"), and so comes to the
    # result columns, which an input may not have.
    again = batch(program, done.stdout)
    assert (again.returncode, again.stdout) == (1, b"")
    assert again.stderr == b'q7est: (standard input):1: column "q72" is the name of a result column\n'


def test_a_mark_after_an_empty_first_name_is_left_as_it_is(program):
    done = batch(program, b",\xff\xfe,site_id,region,area,slope\n,x,A,3,100,10\n")
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout.startswith(b",\xff\xfe,site_id,region,area,slope," + RESULT_NAMES)
    frame = pd.read_csv(io.BytesIO(done.stdout), encoding="utf-8", encoding_errors="surrogateescape")
    assert frame.columns[1].encode("utf-8", "surrogateescape") == b"\xff\xfe"
    assert frame["site_id"].tolist() == ["A"]
