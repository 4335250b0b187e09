"""Times `q7est serve --dem` on generated rasters: the start to the ready
line of `q7est serve` with and without --dem (alternating runs), the time
until the preview of a raster of more than 2048 cells a side shows and
until the map is conditioned, a click's answer for the basin of the whole
raster, and a tile drawn then taken from the cache. Medians of the runs.

    /usr/bin/python3 bench/map_click.py build/q7est [CELLS_ACROSS [--no-clicks]]

The raster is CELLS_ACROSS square (default 1000: a basin of 10^6 cells) of
30 m cells (10 m beyond 4000 cells, so that UTM's scale stays within a
part in a thousand along a row), a valley falling south, with a precipitation raster and two
regions, as tests/serve/serve_map_test.py writes them.
"""
import http.client
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "serve"))
from serve_map_test import X0, Y0, layers, write_inputs  # noqa: E402


def start(binary, *options):
    began = time.perf_counter()
    process = subprocess.Popen([binary, "serve", "--port", "0", *options], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    line = process.stderr.readline().decode()
    ready = time.perf_counter() - began
    port = int(re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\n", line).group(1))
    return process, port, ready, began


def get(port, target):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
    began = time.perf_counter()
    conn.request("GET", target)
    response = conn.getresponse()
    body = response.read()
    conn.close()
    return response.status, body, time.perf_counter() - began


def stop(process):
    process.terminate()
    process.wait(60)


def main():
    binary = sys.argv[1]
    across = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    cell = 30.0 if across <= 4000 else 10.0
    inputs = write_inputs(across, across, "bench-%d-" % across, cell=cell)
    plain, mapped = [], []
    for _ in range(10):
        process, _, ready, _ = start(binary)
        stop(process)
        plain.append(ready)
        process, _, ready, _ = start(binary, *layers(*inputs))
        stop(process)
        mapped.append(ready)
    print("ready line: q7est serve %.1f ms, q7est serve --dem %.1f ms (medians of 10, alternating)" %
          (1000 * statistics.median(plain), 1000 * statistics.median(mapped)))

    process, port, _, began = start(binary, *layers(*inputs))
    previewed = None
    while True:
        meta = get(port, "/api/v1/map")[1]
        if previewed is None and b'"preview_zoom"' in meta:
            status, _, took = get(port, "/api/v1/map/tiles/0/0/0.png")
            previewed = time.perf_counter() - began
            print("preview: tile 0/0/0 (%d) %.0f ms after the start, drawn in %.1f ms" %
                  (status, 1000 * previewed, 1000 * took))
        if b'"ready"' in meta:
            break
        time.sleep(0.01)
    print("conditioned and open: %.0f ms after the start" % (1000 * (time.perf_counter() - began)))
    if "--no-clicks" in sys.argv:
        stop(process)
        return
    mouth = "/api/v1/map/basin?x=%r&y=%r" % (X0 + (across // 2 + 0.5) * cell, Y0 - (across - 0.5) * cell)
    clicks = []
    for _ in range(20):
        status, body, took = get(port, mouth)
        assert status == 200, body
        clicks.append(took)
    cells = re.search(rb'"cells":"(\d+)"', body).group(1).decode()
    print("a click, basin of %s cells: median %.1f ms (fastest %.1f) of 20" %
          (cells, 1000 * statistics.median(clicks), 1000 * min(clicks)))
    _, _, first = get(port, "/api/v1/map/tiles/0/0/0.png")
    cached = statistics.median(get(port, "/api/v1/map/tiles/0/0/0.png")[2] for _ in range(20))
    print("tile 0/0/0: drawn in %.1f ms, from the cache %.2f ms" % (1000 * first, 1000 * cached))
    stop(process)


if __name__ == "__main__":
    main()
