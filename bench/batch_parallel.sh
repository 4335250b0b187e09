#!/usr/bin/env bash
# The batch on every core, on one, and `cat` of its output, whole programs on
# files, run for run in turn (bench/spawn_timer.c):
#
#   q7est batch        N in-range rows (bench/make_rows.awk kind=valid: every
#                      row estimated) read from a file, CSV written to a file,
#                      with the default threads (one per core)
#   q7est batch -j 1   the same on one thread
#   cat                copying a file of the same output bytes to a file
#
# and checks that both runs write the same bytes. Prints the medians (the
# fastest run in brackets), the ratios, peak resident memory, the cores and
# the load average before and after (the machine may be shared).
#
# Usage: bench/batch_parallel.sh [-n ROWS] [-r RUNS] [-j JOBS] [-k] [Q7EST]
#   -n ROWS   rows in the generated input (default 10000000)
#   -r RUNS   measured runs of each program (default 5)
#   -j JOBS   the threads of the parallel run (default: the program's own)
#   -k        keep the work directory (input and outputs)
#   Q7EST     the program (default build/q7est of this tree)
# The work directory is under $TMPDIR (default /tmp): it holds the input and
# two copies of the output (about 40 and 120 bytes a row).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
rows=10000000
runs=5
jobs=()
keep=0
while getopts "n:r:j:k" option; do
  case "$option" in
    n) rows="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    j) jobs=(-j "$OPTARG") ;;
    k) keep=1 ;;
    *) sed -n '2,23p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
program="$(realpath "${1:-$here/../build/q7est}")"
[ -x "$program" ] || { echo "batch_parallel.sh: no program at $program (build it first)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/q7est-batch-parallel.XXXXXX")"
if [ "$keep" = 1 ]; then echo "work directory: $work"; else trap 'rm -rf "$work"' EXIT; fi
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"
awk -v rows="$rows" -v kind=valid -f "$here/make_rows.awk" > "$work/sites.csv"

# One unmeasured run of each: the reference bytes for cat, and the check
# that the threads change nothing.
"$program" batch -j 1 < "$work/sites.csv" > "$work/expected.csv"
"$program" batch "${jobs[@]}" < "$work/sites.csv" > "$work/out.csv"
cmp -s "$work/expected.csv" "$work/out.csv" ||
  { echo "batch_parallel.sh: the output differs from the output of -j 1" >&2; exit 1; }
lines=$(wc -l < "$work/expected.csv")
[ "$lines" = $((rows + 1)) ] || { echo "batch_parallel.sh: $lines output lines for $rows rows" >&2; exit 1; }
[ "$(grep -c ',ok,' "$work/expected.csv")" = "$rows" ] ||
  { echo "batch_parallel.sh: not every row was estimated" >&2; exit 1; }
input_bytes=$(wc -c < "$work/sites.csv")
output_bytes=$(wc -c < "$work/expected.csv")

"$work/spawn_timer" file "$runs" "$work/sites.csv" "$work/out.csv" "$program" batch "${jobs[@]}" \
  --vs /bin/cat "$work/expected.csv" > "$work/vs_cat.txt"
"$work/spawn_timer" file "$runs" "$work/sites.csv" "$work/out.csv" "$program" batch -j 1 \
  --vs "$program" batch "${jobs[@]}" > "$work/vs_one.txt"
cmp -s "$work/expected.csv" "$work/out.csv" || { echo "batch_parallel.sh: output differs between runs" >&2; exit 1; }

field() { sed -n "s/^$1: .*$2=\([0-9.]*\).*/\1/p" "$3"; }
awk -v rows="$rows" -v input="$input_bytes" -v bytes="$output_bytes" -v runs="$runs" -v cores="$(nproc)" \
    -v jobs="${jobs[*]:-default}" \
    -v par="$(field program median_us "$work/vs_cat.txt")" -v par_min="$(field program min_us "$work/vs_cat.txt")" \
    -v par_rss="$(field program max_rss_kib "$work/vs_cat.txt")" \
    -v par_user="$(field program user_us "$work/vs_cat.txt")" -v par_sys="$(field program system_us "$work/vs_cat.txt")" \
    -v cat="$(field reference median_us "$work/vs_cat.txt")" -v cat_min="$(field reference min_us "$work/vs_cat.txt")" \
    -v one="$(field program median_us "$work/vs_one.txt")" -v one_min="$(field program min_us "$work/vs_one.txt")" \
    -v one_rss="$(field program max_rss_kib "$work/vs_one.txt")" \
    -v par2="$(field reference median_us "$work/vs_one.txt")" -v par2_min="$(field reference min_us "$work/vs_one.txt")" \
    -v load_before="$load_before" -v load_after="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "%d in-range rows (%d input bytes, %d output bytes), %d cores, median (fastest) of %d runs each\n",
         rows, input, bytes, cores, runs
  printf "  q7est batch (jobs: %s)  %8.1f ms (%.1f)  %5.2f million rows/s  user %.0f ms, system %.0f ms  peak RSS %d KiB\n",
         jobs, par / 1e3, par_min / 1e3, rows / par, par_user / 1e3, par_sys / 1e3, par_rss
  printf "  cat of the output       %8.1f ms (%.1f)\n", cat / 1e3, cat_min / 1e3
  printf "  q7est batch -j 1        %8.1f ms (%.1f)  %5.2f million rows/s  peak RSS %d KiB\n",
         one / 1e3, one_min / 1e3, rows / one, one_rss
  printf "  q7est batch, beside -j 1 %7.1f ms (%.1f)\n", par2 / 1e3, par2_min / 1e3
  printf "  parallel / cat          %8.2f  (%.2f)\n", par / cat, par_min / cat_min
  printf "  -j 1 / parallel         %8.2f  (%.2f)\n", one / par2, one_min / par2_min
  printf "  (load average before %s, after %s)\n", load_before, load_after
}'
