"""estimate_frame, and the package without pandas or matplotlib."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pandas as pd
import pytest

import q7est
from conftest import RESULTS, bits


@pytest.fixture
def frame():
    return pd.DataFrame(
        {
            "stream": ["Kell Brook", "Big River", "Mill Creek", "Dry Hollow"],
            "region": [3, 3, 1, 2],
            "area": [100.0, 900.0, 100.0, 50.0],
            "slope": [10.0, 10.0, 10.0, 5.0],
            "precip": [np.nan, np.nan, 56.0, np.nan],
        },
        index=pd.Index(["KL-7", "03-BIG", "01-MILL", "02-DRY"], name="site_id"),
    )


def test_estimate_frame_keeps_the_frame_and_adds_the_results(frame):
    before = frame.copy()
    out = q7est.estimate_frame(frame)
    pd.testing.assert_frame_equal(frame, before)  # the frame given is untouched
    assert list(out.index) == list(frame.index) and out.index.name == "site_id"
    assert list(out.columns) == list(frame.columns) + [*RESULTS, "status", "note", "p_zero"]
    pd.testing.assert_frame_equal(out[list(frame.columns)], frame)
    expected = q7est.estimate_many(frame["region"], frame["area"], frame["slope"], frame["precip"])
    for column in RESULTS:
        assert out[column].dtype == np.float32
        assert np.array_equal(bits(out[column].to_numpy()), bits(expected[column]))
    assert list(out["status"]) == [
        "ok",
        "area 900 is out of range: region 3 takes 3.7 to 510",
        "ok",
        "precip is empty, region 2 needs it",
    ]


def test_estimate_frame_with_other_names_and_an_unordered_index(frame):
    renamed = frame.rename(columns={"region": "r", "area": "a", "slope": "s"}).iloc[::-1]
    renamed.index = [40, 10, 30, 20]
    out = q7est.estimate_frame(renamed, region="r", area="a", slope="s")
    assert list(out.index) == [40, 10, 30, 20]
    assert out.loc[40, "status"] == "precip is empty, region 2 needs it"
    assert out.loc[20, "status"] == "ok"
    assert bits(out.loc[20, "q72"]) == bits(q7est.estimate(3, 100, 10).q72)


def test_estimate_frame_without_precip(frame):
    out = q7est.estimate_frame(frame.drop(columns="precip"), precip=None)
    assert list(out["status"])[2] == "precip is empty, region 1 needs it"


def test_estimate_frame_finds_columns_as_the_batch_does(frame):
    # "Region", " AREA " as a spreadsheet's header gives them, by the defaults.
    renamed = frame.rename(columns={"region": "Region", "area": " AREA ", "slope": "Slope", "precip": "PRECIP"})
    out = q7est.estimate_frame(renamed)
    expected = q7est.estimate_frame(frame)
    for column in RESULTS:
        assert np.array_equal(bits(out[column].to_numpy()), bits(expected[column].to_numpy()))
    assert list(out["status"]) == list(expected["status"])
    # A name given is matched so too.
    assert list(q7est.estimate_frame(frame.rename(columns={"area": "DA_SQMI"}), area="da_sqmi")["status"]) == list(
        expected["status"])
    # Shares under the names of the batch's own columns, in another case.
    split = frame.assign(region=np.nan, PCT_REGION1=[0, 0, 100, 0], pct_region3=[100, 100, 0, 100])
    assert list(q7est.estimate_frame(split)["note"])[0] == "weighted: 100% region 3"


class _SiteFrame(pd.DataFrame):
    """A DataFrame of its own type, as GeoPandas' GeoDataFrame is."""

    @property
    def _constructor(self):
        return _SiteFrame


def test_the_copy_keeps_every_column_its_type_and_the_frame_s_names(frame):
    odd = frame.assign(count=pd.array([1, None, 3, 4], dtype="Int64"),
                       kind=pd.Categorical(["a", "b", "a", "b"]),
                       seen=pd.to_datetime(["2020-01-02"] * 4))
    odd.insert(1, "count", [7, 8, 9, 10], allow_duplicates=True)  # two columns of one name
    odd.columns.name = "fields"
    odd.attrs["source"] = "survey 12"
    odd.index = ["A", "A", "B", "C"]  # labels that repeat
    before = odd.copy()
    out = q7est.estimate_frame(odd)
    pd.testing.assert_frame_equal(odd, before)
    assert list(out.columns) == list(odd.columns) + [*RESULTS, "status", "note", "p_zero"]
    assert out.columns.name == "fields" and out.attrs == {"source": "survey 12"}
    assert list(out.index) == ["A", "A", "B", "C"]
    pd.testing.assert_frame_equal(out.iloc[:, :odd.shape[1]], odd)
    assert list(out["status"])[1] == "area 900 is out of range: region 3 takes 3.7 to 510"
    # A copy: changing the result leaves the frame given as it was.
    out.iloc[0, out.columns.get_loc("area")] = -1.0
    assert odd["area"].iloc[0] == 100.0
    typed = q7est.estimate_frame(_SiteFrame(frame))
    assert type(typed) is _SiteFrame
    assert list(typed["status"]) == list(out["status"])


FRAME_ERRORS = [
    (lambda f: q7est.estimate_frame(f.assign(Region=f["region"])), ValueError,
     'columns "region" and "Region" are the same name (names match ignoring case and the blanks around them)'),
    (lambda f: q7est.estimate_frame(f.drop(columns="precip")), KeyError,
     "the frame has no column 'precip' for precip (precip=None when no site needs it)"),
    (lambda f: q7est.estimate_frame(f, area="drainage"), KeyError,
     "the frame has no column 'drainage' for area"),
    (lambda f: q7est.estimate_frame(f.assign(status="x")), ValueError,
     "the frame already has the result column 'status'"),
    (lambda f: q7est.estimate_frame(f.to_dict()), TypeError,
     "estimate_frame takes a pandas DataFrame, not dict"),
    (lambda f: q7est.estimate_frame(pd.concat([f, f[["slope"]]], axis=1)), ValueError,
     "the frame has 2 columns named 'slope' (for slope); estimate_frame needs exactly one: "
     "rename or drop the others"),
    (lambda f: q7est.estimate_frame(f.assign(area=[1, 2, object(), 4])), TypeError,
     "area must hold numbers, but area[2] is object"),
]


@pytest.mark.parametrize("call, error, words", FRAME_ERRORS)
def test_estimate_frame_refuses(frame, call, error, words):
    with pytest.raises(error) as raised:
        call(frame)
    assert words in str(raised.value)


def test_the_package_works_without_pandas_and_matplotlib():
    # An import of either fails, as where they are not installed.
    script = textwrap.dedent(
        """
        import sys

        class Absent:
            def find_spec(self, name, path=None, target=None):
                if name.split(".")[0] in ("pandas", "matplotlib"):
                    raise ModuleNotFoundError(f"No module named {name!r}")

        sys.meta_path.insert(0, Absent())
        import q7est
        print(q7est.estimate_many([3], [100], [10])["status"][0])
        for call in (lambda: q7est.estimate_frame(None), lambda: q7est.plot_intervals([])):
            try:
                call()
            except ImportError as error:
                print(error)
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=os.environ, check=True)
    assert done.stdout.splitlines() == [
        "ok",
        "q7est.estimate_frame needs pandas, which is not installed "
        "(Debian: apt install python3-pandas); estimate_many takes plain arrays",
        "q7est.plot_intervals needs matplotlib, which is not installed "
        "(Debian: apt install python3-matplotlib)",
    ]
