#!/usr/bin/env bash
# q7est gage --sites over 1,000 gauges: a sites table naming 1,000 record
# files of 100 years each (36,525 days, some 660 KB), ten distinct records
# each named by a hundred rows, all with region 3 characteristics, so that
# every row is read, fitted and weighted. Timed by hyperfine when it is
# installed. bench/README.md, "Gauged sites".
#   bash bench/gage_sites.sh build/q7est
set -euo pipefail
program="$(realpath "${1:-build/q7est}")"
work="$(mktemp -d /tmp/q7est_gage_sites_XXXXXX)"
trap 'rm -rf "$work"' EXIT
for r in 0 1 2 3 4 5 6 7 8 9; do
  awk -v seed="$r" 'BEGIN { srand(seed + 1); print "date,flow"; t = mktime("1924 04 01 12 00 00");
    for (i = 0; i < 36525; i++) { d = strftime("%Y-%m-%d", t + i * 86400, 1);
      printf "%s,%.3g\n", d, 20 + 15 * cos(i * 6.2831853 / 365.25) + rand() * 4 } }' > "$work/g$r.csv"
done
{
  echo "site_id,record,region,area,slope,precip"
  for i in $(seq 0 999); do echo "G$i,g$((i % 10)).csv,3,$((20 + i % 400)),10,"; done
} > "$work/sites.csv"
"$program" gage --sites "$work/sites.csv" > "$work/out.csv"
head -n 2 "$work/out.csv"
if command -v hyperfine >/dev/null 2>&1; then
  hyperfine -w 1 -r 5 "'$program' gage --sites '$work/sites.csv' > /dev/null" \
                      "'$program' gage '$work/g0.csv' > /dev/null"
else
  time "$program" gage --sites "$work/sites.csv" > /dev/null
fi
