#!/usr/bin/env bash
# q7est-basin beside GRASS GIS's r.watershed on one elevation raster, run
# for run in turn on one core (taskset), so that both see the same load:
#
#   q7est-basin --dem DEM --at X,Y --region 3   the whole run: the GeoTIFF
#       read, the conditioning (fill, directions, flats, accumulation), one
#       point; wall time and peak resident memory
#   r.watershed -s elevation=dem accumulation=acc   GRASS's single-flow
#       (D8) conditioning and accumulation of the same raster, imported once
#       beforehand with r.in.gdal (the import is timed once, apart)
#
# Prints every run, then the medians and their ratio.
#
# Usage: bench/basin_grass.sh [-r RUNS] [-c CORE] DEM X,Y [Q7EST_BASIN]
#   -r RUNS   measured runs of each (default 5)
#   -c CORE   the core both run on (default 2)
#   DEM       a GeoTIFF in EPSG:32618 (bench/make_dem.py writes one)
#   X,Y       the point, inside the raster
#   Q7EST_BASIN  the program (default build/q7est-basin of this tree)
#
# Needs GRASS GIS (`grass` on the PATH) and /usr/bin/time.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
runs=5
core=2
while getopts "r:c:" option; do
  case "$option" in
    r) runs="$OPTARG" ;;
    c) core="$OPTARG" ;;
    *) sed -n '2,22p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '2,22p' "$0" >&2; exit 2; }
dem="$(realpath "$1")"
point="$2"
program="$(realpath "${3:-$here/../build/q7est-basin}")"
[ -x "$program" ] || { echo "basin_grass.sh: no program at $program (build it first)" >&2; exit 2; }
command -v grass >/dev/null || { echo "basin_grass.sh: GRASS GIS (grass) is not installed" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/q7est-grass.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The runs, inside one GRASS session; q7est-basin without GRASS's library
# path, so that it loads the libraries it was built with.
cat > "$work/runs.sh" <<RUNS
set -euo pipefail
/usr/bin/time -f "import %e s %M KiB" r.in.gdal -o input="$dem" output=dem --overwrite --quiet 2>> "$work/times"
g.region raster=dem
for run in \$(seq $runs); do
  env -u LD_LIBRARY_PATH /usr/bin/time -f "q7est-basin %e s %M KiB" \
    "$program" --dem "$dem" --at "$point" --region 3 > /dev/null 2>> "$work/times"
  /usr/bin/time -f "r.watershed %e s %M KiB" \
    r.watershed -s elevation=dem accumulation=acc --overwrite --quiet 2>> "$work/times"
done
RUNS
taskset -c "$core" grass --tmp-location EPSG:32618 --exec bash "$work/runs.sh" > /dev/null 2>&1 ||
  { echo "basin_grass.sh: the GRASS session failed:" >&2; cat "$work/times" >&2; exit 1; }
cat "$work/times"
median() { grep "^$1 " "$work/times" | awk '{print $2}' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ours="$(median q7est-basin)"
theirs="$(median r.watershed)"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "median: q7est-basin %.2f s, r.watershed -s %.2f s, ratio %.2f\n", a, b, b / a}'
