#!/usr/bin/env bash
# Load benchmark of q7est serve with wrk, on the loopback (bench/README.md,
# "Web service"):
#   1. single-site GET /api/v1/estimate over keep-alive connections, beside
#      q7est_serve_fixed, the same server and settings answering a fixed
#      string, the two measured in turn in one run, twice each;
#   2. the batch endpoint's rows a second on one generated file, beside
#      q7est batch on the same file.
#
#   bash bench/serve_load.sh [BUILD_DIR]     (default build)
# Settings by environment: THREADS (server threads, default 8), WRK_THREADS
# (default 4), CONNECTIONS (default 64), SECONDS_EACH (per measurement, default 10),
# ROWS (rows of the batch file, default 100000).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
threads="${THREADS:-8}"
wrk_threads="${WRK_THREADS:-4}"
connections="${CONNECTIONS:-64}"
seconds="${SECONDS_EACH:-10}"
rows="${ROWS:-100000}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server on a free port; its address in $address.
start() {
  local log="$work/$1.log"
  shift
  "$@" --port 0 --threads "$threads" 2>"$log" &
  pids+=($!)
  for _ in $(seq 100); do
    if [ -s "$log" ]; then break; fi
    sleep 0.05
  done
  address="$(head -n 1 "$log")"
}

start serve "$build/q7est" serve
serve="$address"
start fixed "$build/bench/q7est_serve_fixed"
fixed="$address"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); server threads $threads," \
     "wrk $wrk_threads threads, $connections connections, ${seconds}s each"
rate() { wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" "$@" | awk '/Requests\/sec/ {print $2}'; }
query="api/v1/estimate?site_id=KL-7&region=3&area=100&slope=10"
for round in 1 2; do
  f=$(rate "${fixed}${query}")
  s=$(rate "${serve}${query}")
  awk -v f="$f" -v s="$s" -v r="$round" \
    'BEGIN { printf "round %d: fixed string %.0f req/s, estimate %.0f req/s (%.1f%%)\n", r, f, s, 100 * s / f }'
done

# The batch: a file of generated sites, three regions, some refused.
awk -v rows="$rows" 'BEGIN {
  print "site_id,region,area,slope,precip"
  for (i = 0; i < rows; i++) {
    r = 1 + i % 3
    printf "S%d,%d,%d,%.1f,%s\n", i, r, 10 + i % 300, 4 + (i % 170) / 10, (r == 3 ? "" : 53 + i % 7)
  }
}' >"$work/sites.csv"
best=""
for _ in 1 2 3; do
  start_ns=$(date +%s%N)
  "$build/q7est" batch "$work/sites.csv" >/dev/null
  elapsed=$(( $(date +%s%N) - start_ns ))
  if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
done
batch_rate=$(awk -v n="$rows" -v ns="$best" 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
one=$(Q7EST_BATCH_FILE="$work/sites.csv" wrk -t 1 -c 1 -d "${seconds}s" -s bench/serve_post.lua "${serve}api/v1/batch" \
      | awk '/Requests\/sec/ {print $2}')
many=$(Q7EST_BATCH_FILE="$work/sites.csv" wrk -t 4 -c 4 -d "${seconds}s" -s bench/serve_post.lua "${serve}api/v1/batch" \
      | awk '/Requests\/sec/ {print $2}')
awk -v rows="$rows" -v b="$batch_rate" -v one="$one" -v many="$many" 'BEGIN {
  printf "q7est batch: %d rows/s (best of 3, %d rows)\n", b, rows
  printf "POST /api/v1/batch, 1 client: %.0f rows/s (%.1f%% of q7est batch)\n", one * rows, 100 * one * rows / b
  printf "POST /api/v1/batch, 4 clients: %.0f rows/s together\n", many * rows
}'
