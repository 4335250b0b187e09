#!/usr/bin/python3
"""Sites per second of q7est.estimate_many, beside plain NumPy computing the
same three regions' equations, and the memory a call takes per site.

The sites are spread as bench/batch_bench.cc spreads them: the three regions
in turn, values over each region's applicable ranges, region 2's slope 99 in
one of its sites in 11, one site in 50 refused (a slope far out of range).
They are float64 NumPy arrays, as a script or a pandas column has them, so the
figure includes the conversion to 32-bit values and the status and note
arrays.

The NumPy implementation computes the six values of every site by its
region's equations and intervals, in float64, vectorised, one pass a region:
what a careful script would write. It makes no range checks, no statuses and
no notes, and its values are not the program's 32-bit ones to the last bit.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [-n SITES] [-r REPEATS]
    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py --memory [-n SITES]
"""

import argparse
import os
import subprocess
import sys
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


# The equations of src/models/r1.cc, r2.cc and r3.cc: (coefficients, the
# variance term v, the t value, the limit scale k, the matrix U by rows).
R1_Q72_U = [[0.02595, -3.07144e-07], [-3.07144e-07, 1.8838e-11]]
R1_Q710_U = [[8.24294, -0.003618, -6.47335], [-0.003618, 2.5381e-06, 0.0027768],
             [-6.47335, 0.0027768, 5.09403]]
R2_Q72_U = [[0.027385, -0.004469, -0.019153], [-0.0044669, 0.003359, -0.0006534],
            [-0.019153, -0.0006534, 0.019556]]
R2_Q710_U = [[0.19575, -0.05366, -0.12078, 0.01184], [-0.05366, 0.018728, 0.035635, -0.011531],
             [-0.12078, 0.035635, 0.090642, -0.026505], [0.01184, -0.011531, -0.026505, 0.032207]]
R3_Q72_U = [[0.63652, -0.15047, -0.4085], [-0.15047, 0.040292, 0.089652],
            [-0.4085, 0.089652, 0.27601]]
R3_Q710_U = [[1.38662, -0.32715, -0.89094], [-0.32715, 0.08746, 0.19511],
             [-0.89094, 0.19511, 0.60271]]


def interval_factor(x, u, v, t):
    """10^(t·sqrt(v + x·U·xᵀ)) for site vectors x (a list of arrays)."""
    q = 0.0
    for i, xi in enumerate(x):
        row = 0.0
        for j, xj in enumerate(x):
            row = row + u[i][j] * xj
        q = q + row * xi
    return 10.0 ** (t * np.sqrt(v + q))


def numpy_estimates(region, area, slope, precip):
    """The six values of every site, NaN outside the three regions."""
    count = len(region)
    out = {name: np.full(count, np.nan, dtype=np.float32)
           for name in ("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi")}

    def store(rows, name, value, lower, upper):
        out[name][rows] = value
        out[name + "_lo"][rows] = lower
        out[name + "_hi"][rows] = upper

    rows = np.flatnonzero(region == 1)
    a, s, p = area[rows], slope[rows], precip[rows]
    p_zero = 1.0 / (1.0 + np.exp(a * 0.00247 - 1.1 + s * 0.0603 + (p - 50) * 0.163))
    q72 = 0.35 + 5.6e-05 * a * a
    t72 = interval_factor([1.0, a], R1_Q72_U, 0.09876563, 1.78)
    zero = p_zero > 0.5
    store(rows, "q72", np.where(zero, 0, q72), np.where(zero, 0, q72 / t72),
          np.where(zero, 0, q72 * t72))
    slope_term = s ** 0.093
    q710 = -7.1 + 0.0072 * a + 5.5 * slope_term
    t710 = interval_factor([1.0, a, slope_term], R1_Q710_U, 0.10574203, 1.8)
    zero = p_zero > 0.1
    store(rows, "q710", np.where(zero, 0, q710), np.where(zero, 0, q710 / t710),
          np.where(zero, 0, q710 * t710))

    rows = np.flatnonzero(region == 2)
    a, s, p = area[rows], slope[rows], precip[rows]
    s = np.where(s == 99, 0.0, s)  # "not applicable"
    la, lp = np.log10(a), np.log10(p - 50)
    with np.errstate(divide="ignore"):
        ls = np.log10(s)
    q72 = 0.045 * a ** 0.83 * (p - 50) ** 0.94
    t72 = interval_factor([1.0, la, lp], R2_Q72_U, 0.10046364, 1.67)
    store(rows, "q72", q72, q72 / 1.03 / t72, q72 / 1.03 * t72)
    q710 = 0.0015 * a ** 1.11 * (p - 50) ** 1.17 * s ** 0.63
    with np.errstate(invalid="ignore"):
        t710 = interval_factor([1.0, la, ls, lp], R2_Q710_U, 0.10052071, 1.67)
    store(rows, "q710", q710, q710 / 1.03 / t710, q710 / 1.03 * t710)

    rows = np.flatnonzero(region == 3)
    a, s = area[rows], slope[rows]
    la, ls = np.log10(a), np.log10(s)
    q72 = 0.0008 * a ** 1.3 * s ** 1.46
    t72 = interval_factor([1.0, la, ls], R3_Q72_U, 0.046466116, 1.72)
    store(rows, "q72", q72, q72 / 1.04 / t72, q72 / 1.04 * t72)
    q710 = 1.6e-05 * a ** 1.58 * s ** 2.31
    t710 = interval_factor([1.0, la, ls], R3_Q710_U, 0.11449426, 1.72)
    store(rows, "q710", q710, q710 / 1.07 / t710, q710 / 1.07 * t710)
    return out


def alternated_medians(calls, repeats):
    """The median seconds of each call, the calls run in turn `repeats`
    times (so that a change in the machine's load falls on all of them
    alike), and the median of each round's ratio to the last call."""
    seconds = [[] for _ in calls]
    for _ in range(repeats):
        for times, call in zip(seconds, calls):
            start = time.perf_counter()
            call()
            times.append(time.perf_counter() - start)

    def median(values):
        return sorted(values)[len(values) // 2]
    reference = seconds[-1]
    return [(median(times), median([mine / theirs for mine, theirs in zip(times, reference)]))
            for times in seconds]


def speed(arguments):
    sites = generate(arguments.sites)
    results = q7est.estimate_many(*sites)  # warm-up, and the checks below
    refused = int((results["status"] != "ok").sum())
    mine = numpy_estimates(*sites)
    ok = results["status"] == "ok"
    worst = 0.0
    for name in mine:
        theirs, ours = mine[name][ok], results[name][ok]
        nonzero = ours != 0
        worst = max(worst, float(np.max(np.abs(theirs[nonzero] / ours[nonzero] - 1))))
    cores = len(os.sched_getaffinity(0))
    print(f"{arguments.sites:,} sites, {refused:,} refused, median of {arguments.repeats} runs "
          f"alternated, "
          f"{cores} cores, load average {os.getloadavg()[0]:.1f}")
    print(f"NumPy's values within {worst:.1e} of the program's on the sites estimated")
    runs = [("estimate_many, threads=None (every core)", lambda: q7est.estimate_many(*sites)),
            ("estimate_many, threads=1", lambda: q7est.estimate_many(*sites, threads=1))]
    try:
        import pandas as pd
    except ImportError:
        pass
    else:
        frame = pd.DataFrame(dict(zip(("region", "area", "slope", "precip"), sites)))
        runs += [("estimate_frame, threads=None (every core)", lambda: q7est.estimate_frame(frame)),
                 ("estimate_frame, threads=1", lambda: q7est.estimate_frame(frame, threads=1))]
    runs.append(("plain NumPy, the three regions' equations", lambda: numpy_estimates(*sites)))
    medians = alternated_medians([call for _, call in runs], arguments.repeats)
    for (name, _), (median, ratio) in zip(runs, medians):
        print(f"{name}: {median:.3f} s, {arguments.sites / median / 1e6:.2f} million sites per second, "
              f"{1 / ratio:.2f} times NumPy's speed")
    print(f"load average {os.getloadavg()[0]:.1f} at the end")


# One call in a fresh process: the peak resident memory it adds, per site,
# above a baseline taken right before the call (after the sites and the
# frame are made): the peak is reset to the resident memory of that moment
# (writing 5 to /proc/self/clear_refs) and read back as VmHWM afterwards.
MEMORY = """
import sys
import numpy as np
import q7est
sys.path.insert(0, sys.argv[3])
from python_bench import generate
def kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
def reset_peak():
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
count, case = int(sys.argv[1]), sys.argv[2]
region, area, slope, precip = generate(count)
if case == "many notes":
    area = area * 3  # most sites extrapolated, by amounts that repeat now and then
if case == "a note a site":
    # Region 3 above its range, each site by its own amount.
    region = np.full(count, 3.0)
    area = np.random.default_rng(2).uniform(520, 5000, count)
    slope = np.full(count, 10.0)
q7est.estimate_many([3], [100], [10])
if case == "estimate_frame":
    import pandas as pd
    frame = pd.DataFrame({"region": region, "area": area, "slope": slope, "precip": precip})
reset_peak()
before = kib("VmHWM")
if case == "estimate_frame":
    out = q7est.estimate_frame(frame)
    kept = out.memory_usage(deep=True).sum() - frame.memory_usage(deep=True).sum()
else:
    out = q7est.estimate_many(region, area, slope, precip, extrapolate=case != "estimate_many")
    kept = sum(column.nbytes for column in out.values())
    kept += sum(sys.getsizeof(text) for text in set(out["status"]) | set(out["note"]))
after = kib("VmHWM")
print((after - before) * 1024 / count, kept / count, len(set(out["note"])))
"""


def memory(arguments):
    here = os.path.dirname(os.path.abspath(__file__))
    print(f"{arguments.sites:,} sites; bytes a site beyond the caller's arrays")
    for case in ("estimate_many", "estimate_frame", "many notes", "a note a site"):
        done = subprocess.run([sys.executable, "-c", MEMORY, str(arguments.sites), case, here],
                              capture_output=True, text=True, check=True)
        peak, kept, notes = done.stdout.split()
        print(f"{case}: peak {float(peak):.1f}, results {float(kept):.1f}, "
              f"{int(notes):,} distinct notes")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", "--sites", type=int, default=10_000_000)
    parser.add_argument("-r", "--repeats", type=int, default=5)
    parser.add_argument("--memory", action="store_true",
                        help="the peak memory of one call per site, in fresh processes")
    arguments = parser.parse_args()
    (memory if arguments.memory else speed)(arguments)


if __name__ == "__main__":
    main()
