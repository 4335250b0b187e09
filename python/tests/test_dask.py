"""estimate_frame over the partitions of a dask DataFrame on a local cluster
of worker processes, against the q7est batch on the same file."""

import numpy as np
import pandas as pd
import pytest

import q7est
from conftest import RESULTS, SHARE_HEADER, bits, run_batch, write_sites
from test_many_inputs import sites_of_every_kind
from test_sites import text_of

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("dask.distributed")


@pytest.fixture(scope="module")
def sheet(program, tmp_path_factory):
    (region, *values), shares = sites_of_every_kind(30_000, seed=19)
    path = tmp_path_factory.mktemp("dask") / "sites.csv"
    columns = [region, *values, shares["pct_region1"], np.full(len(region), np.nan),
               shares["pct_region3"]]
    write_sites(path, ([f"S{number}", *(text_of(column[number]) for column in columns)]
                       for number in range(len(region))), header=SHARE_HEADER)
    return path, run_batch(program, path)


def test_frame_meta_is_what_estimate_frame_gives():
    frame = pd.DataFrame({"site_id": ["a", "b"], "region": [3, 1], "area": [100.0, 900.0],
                          "slope": [10.0, 10.0], "precip": [np.nan, 56.0]})
    meta = q7est.frame_meta(frame)
    assert len(meta) == 0
    out = q7est.estimate_frame(frame)
    assert list(meta.columns) == list(out.columns)
    assert list(meta.dtypes.astype(str)) == list(out.dtypes.astype(str))
    with pytest.raises(TypeError, match="frame_meta takes a pandas or dask DataFrame, not list"):
        q7est.frame_meta([1, 2])


def test_partitions_on_a_local_cluster_give_the_batch_s_results(sheet):
    path, batch = sheet
    # Several partitions; numbers read correctly rounded, as the batch reads them.
    ddf = dd.read_csv(path, blocksize=200_000, dtype={"site_id": str},
                      float_precision="round_trip")
    assert ddf.npartitions >= 4
    estimated = ddf.map_partitions(q7est.estimate_frame, meta=q7est.frame_meta(ddf))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        out = estimated.compute()
    assert len(out) == len(batch["status"])
    for column in RESULTS:
        assert out[column].dtype == np.float32
        assert np.array_equal(bits(out[column].to_numpy()), bits(batch[column])), column
    assert list(out["status"]) == batch["status"]
    assert list(out["note"]) == batch["note"]
    assert np.array_equal(out["p_zero"].to_numpy(), np.array(batch["p_zero"]), equal_nan=True)
    assert 0.2 < batch["status"].count("ok") / len(out) < 0.8
