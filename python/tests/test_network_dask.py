"""Two drainage basins run as two tasks on a local Dask cluster through
q7est.network, joined, against one run on the raster of both: the same
reaches with the same numbers, their ids prefixed by their basin's name."""

import numpy as np
import pandas as pd
import pytest

import q7est
from q7est._network import COLUMNS
from test_network import CELL, X0, valley_grid, write_dem

distributed = pytest.importorskip("dask.distributed")

# Two copies of the valley side by side, 42 columns: the divide runs
# between columns 20 and 21 (each valley's side edge, rising to it, of the
# same heights), so no water crosses it.
WIDTH = 21
# Each basin's raster keeps two columns of its neighbour past the divide,
# so that no cell of the basin lies at a raster's edge that the union has
# not: the margin's own streams, whose outlets lie outside the basin, are
# left out.
MARGIN = 2


def basin_reaches(name, dem, west, east):
    """The reaches of one basin's raster whose outlets lie between x `west`
    and `east`, their ids and downstream ids as "name:id"."""
    reaches = q7est.network(dem, region=3, stream_area=0.042)
    reaches = reaches[(reaches["outlet_x"] > west) & (reaches["outlet_x"] < east)].copy()
    reaches["reach_id"] = [f"{name}:{i}" for i in reaches["reach_id"]]
    reaches["downstream_id"] = [None if pd.isna(i) else f"{name}:{i}" for i in reaches["downstream_id"]]
    return reaches


def test_basins_as_dask_tasks_are_the_run_on_their_union(tmp_path):
    z = valley_grid()
    union = np.hstack([z, z])
    whole = q7est.network(write_dem(tmp_path / "union.tif", union), region=3, stream_area=0.042)
    divide = X0 + WIDTH * CELL
    tasks = [("west", write_dem(tmp_path / "west.tif", union[:, :WIDTH + MARGIN]), X0, divide),
             ("east", write_dem(tmp_path / "east.tif", union[:, WIDTH - MARGIN:], x0=divide - MARGIN * CELL),
              divide, X0 + 2 * WIDTH * CELL)]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        futures = [client.submit(basin_reaches, *task, pure=False) for task in tasks]
        joined = pd.concat(client.gather(futures), ignore_index=True)

    # Each valley's four reaches, matched with the union's by their outlets.
    assert len(whole) == 8 and len(joined) == 8
    assert [i.split(":")[0] for i in joined["reach_id"]] == ["west"] * 4 + ["east"] * 4
    assert joined["reach_id"].is_unique
    by_outlet = {(row.outlet_x, row.outlet_y): row.reach_id for row in joined.itertuples()}
    ids = {row.reach_id: by_outlet[(row.outlet_x, row.outlet_y)] for row in whole.itertuples()}
    assert sorted(ids.values()) == sorted(joined["reach_id"])
    joined = joined.set_index("reach_id")
    for row in whole.itertuples(index=False):
        mine = joined.loc[ids[row.reach_id]]
        downstream = None if pd.isna(row.downstream_id) else ids[row.downstream_id]
        assert mine["downstream_id"] == downstream
        assert mine["geometry"] == row.geometry
        for name in COLUMNS[1:]:
            if name == "downstream_id":
                continue
            theirs, ours = getattr(row, name), mine[name]
            assert (pd.isna(theirs) and pd.isna(ours)) or theirs == ours, (row.reach_id, name, theirs, ours)
