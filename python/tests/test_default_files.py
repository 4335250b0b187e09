"""Files as pandas and R write them by default, read by `q7est batch`: the
nameless first column (pandas' index, R's row names) goes on to the output
with its empty name, every row estimated, nothing dropped."""

import io
import subprocess

import pandas as pd
import pytest

SITES = pd.DataFrame({
    "site_id": ["KL-7", "M 2", "R3"],
    "region": [3, 3, 2],
    "area": [100.0, 250.5, 40.0],
    "slope": [10, 12.5, 30],
    "precip": [None, None, 60.0],
})


def batch(program, path, *options):
    done = subprocess.run([program, "batch", *options, str(path)], capture_output=True)
    assert done.returncode == 0, done.stderr
    assert done.stderr == b""
    return done.stdout.decode()


def test_pandas_to_csv_keeps_its_index(program, tmp_path):
    frame = SITES.set_axis([10, 20, 30])
    frame.to_csv(tmp_path / "sites.csv")
    assert (tmp_path / "sites.csv").read_text().startswith(",site_id,region,area,slope,precip\n10,KL-7,")
    frame.to_csv(tmp_path / "plain.csv", index=False)
    out = batch(program, tmp_path / "sites.csv")
    plain = batch(program, tmp_path / "plain.csv")
    # Each row is the plain file's row with the index before it.
    lines, plain_lines = out.splitlines(), plain.splitlines()
    assert lines[0] == "," + plain_lines[0]
    assert lines[1:] == [f"{index},{line}" for index, line in zip((10, 20, 30), plain_lines[1:])]
    read = pd.read_csv(io.StringIO(out), index_col=0)
    assert list(read.index) == [10, 20, 30]
    assert list(read["site_id"]) == list(SITES["site_id"])
    assert list(read["status"]) == ["ok", "ok", "ok"]
    # JSON Lines: the index under the empty key.
    rows = pd.read_json(io.StringIO(batch(program, tmp_path / "sites.csv", "--format", "jsonl")), lines=True)
    assert list(rows[""]) == [10, 20, 30]


def test_r_write_csv_keeps_its_row_names(program, tmp_path):
    # What R's write.csv(data.frame(site_id = ..., ...), path) writes: a
    # quoted "" above the row names, quoted texts, NA for a missing value.
    (tmp_path / "sites.csv").write_bytes(
        b'"","site_id","region","area","slope","precip"\n'
        b'"1","KL-7",3,100,10,NA\n'
        b'"2","R3",2,40,30,60\n')
    SITES.iloc[[0, 2]].to_csv(tmp_path / "plain.csv", index=False)
    out = batch(program, tmp_path / "sites.csv")
    plain = batch(program, tmp_path / "plain.csv").splitlines()
    lines = out.splitlines()
    assert lines[0] == "," + plain[0]
    assert [line.split(",")[0] for line in lines[1:]] == ["1", "2"]
    results = [line.split(",")[6:] for line in lines[1:]]
    assert results == [line.split(",")[5:] for line in plain[1:]]


@pytest.mark.parametrize("header, row, status", [
    # A nameless column elsewhere keeps its rule: empty, or the row is refused.
    ("site_id,,region,area,slope", "A,x,3,100,10", 'column 2 has no name in the header, yet holds "x"'),
    ("site_id,region,area,slope,", "A,3,100,10,x", 'column 5 has no name in the header, yet holds "x"'),
    ("site_id,region,area,slope,", "A,3,100,10,", "ok"),
])
def test_a_nameless_column_elsewhere(program, tmp_path, header, row, status):
    (tmp_path / "sites.csv").write_text(header + "\n" + row + "\n")
    out = pd.read_csv(io.StringIO(batch(program, tmp_path / "sites.csv")), keep_default_na=False)
    assert list(out["status"]) == [status]
    # The nameless column is not written (pandas would call it "Unnamed: N").
    assert not [name for name in out.columns if name.startswith("Unnamed")]
