#!/usr/bin/env bash
# Load benchmark of q7est serve with wrk, on the loopback (bench/README.md,
# "Web service"):
#   1. single-site GET /api/v1/estimate over keep-alive connections, beside
#      q7est_serve_fixed, the same server and settings answering a fixed
#      string, the two measured in turn in one run, twice each;
#   2. POST /api/v1/batch of one generated file by curl, beside q7est batch
#      -j N on the same file, N the server's --threads, for each N of
#      BATCH_THREADS: the two alternated PAIRS times, each run's wall time
#      taken, the medians and the median of the pairs' ratios told (the
#      machine may be loaded by others: a pair shares its moment's load);
#   3. the batch endpoint's rows a second by wrk, one client and four.
#
#   bash bench/serve_load.sh [BUILD_DIR]     (default build)
# Settings by environment: THREADS (server threads, default 8), WRK_THREADS
# (default 4), CONNECTIONS (default 64), SECONDS_EACH (per measurement, default 10),
# ROWS (rows of the batch file, default 1000000), BATCH_THREADS (default "2 4"),
# PAIRS (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
threads="${THREADS:-8}"
wrk_threads="${WRK_THREADS:-4}"
connections="${CONNECTIONS:-64}"
seconds="${SECONDS_EACH:-10}"
rows="${ROWS:-1000000}"
batch_threads="${BATCH_THREADS:-2 4}"
pairs="${PAIRS:-15}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server on a free port; its address in $address, its process in
# $server_pid. SERVER_THREADS overrides THREADS.
start() {
  local log="$work/$1.log"
  shift
  "$@" --port 0 --threads "${SERVER_THREADS:-$threads}" 2>"$log" &
  server_pid=$!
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
"$build/q7est" batch "$work/sites.csv" >"$work/want.csv"
echo "batch file: $rows rows, $(wc -c <"$work/sites.csv") bytes in, $(wc -c <"$work/want.csv") bytes out"

# Wall time of a command in microseconds.
micros() {
  local start_ns end_ns
  start_ns=$(date +%s%N)
  "$@"
  end_ns=$(date +%s%N)
  echo $(( (end_ns - start_ns) / 1000 ))
}
batch_once() { "$build/q7est" batch -j "$1" "$work/sites.csv" >/dev/null; }
# curl's own time of the request (from its connecting to the answer's end,
# in microseconds) into $work/transfer: its start and its reading of the
# file into memory first are the client's, some 10 ms.
post_once() {
  curl -s --data-binary @"$work/sites.csv" -H 'Content-Type: text/csv' "$1" -o /dev/null -w '%{time_total}\n' \
    | awk '{ printf "%d\n", $1 * 1e6 }' >"$work/transfer"
}
for n in $batch_threads; do
  SERVER_THREADS="$n" start "serve$n" "$build/q7est" serve
  post="${address}api/v1/batch"
  curl -s --data-binary @"$work/sites.csv" -H 'Content-Type: text/csv' "$post" -o "$work/got.csv"
  cmp -s "$work/got.csv" "$work/want.csv" || { echo "POST /api/v1/batch: not the bytes of q7est batch" >&2; exit 1; }
  : >"$work/pairs$n"
  for _ in $(seq "$pairs"); do
    b=$(micros batch_once "$n")
    p=$(micros post_once "$post")
    echo "$b $(cat "$work/transfer") $p" >>"$work/pairs$n"
  done
  kill -TERM "$server_pid"
  # The median of a column, and the median and range of batch / column.
  median() { sort -n -k"$1,$1" "$work/pairs$n" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }
  ratio() {
    awk -v c="$1" '{ print $1 / $c }' "$work/pairs$n" | sort -g \
      | awk '{ r[NR] = $1 } END { printf "%.1f%% [%.1f%%-%.1f%%]", 100 * r[int((NR + 1) / 2)], 100 * r[1], 100 * r[NR] }'
  }
  printf "%d threads, medians of %d alternated runs: q7est batch -j %d %.1f ms; POST by curl %.1f ms its request" \
    "$n" "$pairs" "$n" "$(median 1 | awk '{ print $1 / 1000 }')" "$(median 2 | awk '{ print $1 / 1000 }')"
  printf " (%.2f million rows/s), %.1f ms with curl's start\n" "$(median 2 | awk -v r="$rows" '{ print r / $1 }')" \
    "$(median 3 | awk '{ print $1 / 1000 }')"
  echo "  POST's speed of q7est batch's: $(ratio 2) its request, $(ratio 3) with curl's start"
done

# Requests after requests of the same file by wrk, on the server of THREADS threads.
one=$(Q7EST_BATCH_FILE="$work/sites.csv" wrk -t 1 -c 1 -d "${seconds}s" -s bench/serve_post.lua "${serve}api/v1/batch" \
      | awk '/Requests\/sec/ {print $2}')
many=$(Q7EST_BATCH_FILE="$work/sites.csv" wrk -t 4 -c 4 -d "${seconds}s" -s bench/serve_post.lua "${serve}api/v1/batch" \
      | awk '/Requests\/sec/ {print $2}')
awk -v rows="$rows" -v one="$one" -v many="$many" -v t="$threads" 'BEGIN {
  printf "POST /api/v1/batch by wrk, server %d threads: 1 client %.2f million rows/s, 4 clients %.2f million rows/s together\n",
    t, one * rows / 1e6, many * rows / 1e6
}'
