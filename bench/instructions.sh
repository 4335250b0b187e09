#!/usr/bin/env bash
# Instruction counts of q7est under callgrind: deterministic for the same
# binary and inputs, unlike time on a shared machine. The inputs are the same
# every time (fixed seeds).
#
#   dialogue, per scripted site   bench/make_sites.awk sites, output to a file
#   batch CSV, per row            rows of all three regions, a third in range
#   batch JSON Lines, per row     the same rows
#   batch CSV, per valid row      rows made the same way, every one in range
#   --version, --help             each a whole run
#   start and quit                `q` at the first prompt
#
# A per-site or per-row figure is the difference of two runs (2N and N sites
# or rows) over N, so that start-up does not count.
#
# Usage: bench/instructions.sh [Q7EST]   (default build/q7est of this tree)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../build/q7est}")"
[ -x "$program" ] || { echo "instructions.sh: no program at $program (build it first)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "instructions.sh: needs valgrind" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/q7est-instructions.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Instructions of one run: `count INPUT ARGS...`, standard output to a file.
count() {
  local input="$1"
  shift
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$program" "$@" \
    < "$input" > "$work/out" 2> "$work/valgrind.log" || true
  grep -o 'Collected : [0-9]*' "$work/valgrind.log" | grep -o '[0-9]*$'
}

per_item() {  # small large n
  echo $(( ($2 - $1) / $3 ))
}

n=1000
awk -v sites="$n" -v seed=1 -f "$here/make_sites.awk" > "$work/sites1.txt" 2>/dev/null
awk -v sites=$((2 * n)) -v seed=1 -f "$here/make_sites.awk" > "$work/sites2.txt" 2>/dev/null

# Batch rows: the three regions in turn; one row in three within every
# range, the others with a value just outside one (every row in range when
# the second argument is 1).
make_rows() {
  awk -v rows="$1" -v valid="${2:-0}" 'BEGIN { state = 7; print "site_id,region,area,slope,precip,stream"
    for (i = 0; i < rows; i++) {
      state = (state * 16807) % 2147483647; u = state / 2147483647
      r = i % 3 + 1; bad = !valid && (int(i / 3) % 3 != 0)
      if (r == 1) { a = 5.27 + u * 354; s = 3.7 + u * 22; p = 52 + u * 8; if (bad) a = 361 + u * 100 }
      else if (r == 2) { a = 2.08 + u * 420; s = 2.2 + u * 45; p = 52 + u * 20; if (bad) p = 73 + u * 5 }
      else { a = 3.7 + u * 506; s = 3.8 + u * 18; p = ""; if (bad) s = 22 + u * 10 }
      printf "S%07d,%d,%.2f,%.2f,%s,Creek %d\n", i, r, a, s, (p == "" ? "" : sprintf("%.1f", p)), i % 97 } }'
}
rows=5000
make_rows "$rows" > "$work/rows1.csv"
make_rows $((2 * rows)) > "$work/rows2.csv"
make_rows "$rows" 1 > "$work/valid1.csv"
make_rows $((2 * rows)) 1 > "$work/valid2.csv"
: > "$work/empty"
printf 'q\n' > "$work/quit"

dialogue=$(per_item "$(count "$work/sites1.txt")" "$(count "$work/sites2.txt")" "$n")
csv=$(per_item "$(count "$work/empty" batch "$work/rows1.csv")" "$(count "$work/empty" batch "$work/rows2.csv")" "$rows")
jsonl=$(per_item "$(count "$work/empty" batch --format jsonl "$work/rows1.csv")" \
                 "$(count "$work/empty" batch --format jsonl "$work/rows2.csv")" "$rows")
valid=$(per_item "$(count "$work/empty" batch "$work/valid1.csv")" "$(count "$work/empty" batch "$work/valid2.csv")" "$rows")
version=$(count "$work/empty" --version)
help=$(count "$work/empty" --help)
quit=$(count "$work/quit")

printf '%-32s %12s\n' "what" "instructions"
printf '%-32s %12s\n' "dialogue, per scripted site" "$dialogue"
printf '%-32s %12s\n' "batch CSV, per row" "$csv"
printf '%-32s %12s\n' "batch JSON Lines, per row" "$jsonl"
printf '%-32s %12s\n' "batch CSV, per valid row" "$valid"
printf '%-32s %12s\n' "--version" "$version"
printf '%-32s %12s\n' "--help" "$help"
printf '%-32s %12s\n' "start and quit" "$quit"
