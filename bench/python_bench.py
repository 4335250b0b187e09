#!/usr/bin/python3
"""Sites per second of q7est.estimate_many on 1,000,000 generated sites.

The sites are spread as bench/batch_bench.cc spreads them: the three regions
in turn, values over each region's applicable ranges, region 2's slope 99 in
one of its sites in 11, one site in 50 refused (a slope far out of range).
They are float64 NumPy arrays, as a script or a pandas column has them, so the
figure includes the conversion to 32-bit values and the status array.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [-n SITES] [-r REPEATS]
"""

import argparse
import time

import numpy as np

import q7est


def generate(count, seed=1):
    rng = np.random.default_rng(seed)
    index = np.arange(count)
    region = (index % 3 + 1).astype(np.float64)
    area = np.select([region == 1, region == 2],
                     [rng.uniform(5.27, 360, count), rng.uniform(2.08, 423, count)],
                     rng.uniform(3.7, 510, count)).round(2)
    slope = np.select([region == 1, region == 2],
                      [rng.uniform(3.7, 25.9, count), rng.uniform(2.2, 47.8, count)],
                      rng.uniform(3.8, 21.9, count)).round(2)
    slope[(region == 2) & (index % 11 == 0)] = 99
    slope[index % 50 == 7] = 480
    precip = np.select([region == 1, region == 2],
                       [rng.uniform(52, 60, count), rng.uniform(52, 72, count)],
                       np.nan).round(1)
    return region, area, slope, precip


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", "--sites", type=int, default=1_000_000)
    parser.add_argument("-r", "--repeats", type=int, default=7)
    arguments = parser.parse_args()
    sites = generate(arguments.sites)
    results = q7est.estimate_many(*sites)  # warm-up, and the check below
    refused = int((results["status"] != "ok").sum())
    seconds = []
    for _ in range(arguments.repeats):
        start = time.perf_counter()
        q7est.estimate_many(*sites)
        seconds.append(time.perf_counter() - start)
    seconds.sort()
    median = seconds[len(seconds) // 2]
    print(f"{arguments.sites:,} sites, {refused:,} refused, {arguments.repeats} runs")
    print(f"median {median * 1e3:.1f} ms: {arguments.sites / median / 1e6:.2f} million sites per second")
    print(f"fastest {seconds[0] * 1e3:.1f} ms: {arguments.sites / seconds[0] / 1e6:.2f} million sites per second")


if __name__ == "__main__":
    main()
