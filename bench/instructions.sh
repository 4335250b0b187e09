#!/usr/bin/env bash
# Instruction counts of q7est under callgrind: deterministic for the same
# binary and inputs, unlike time on a shared machine. The inputs are the same
# every time (fixed seeds).
#
#   dialogue, per scripted site   bench/make_sites.awk sites, output to a file
#   batch CSV, per row            rows of all three regions, every one
#                                 estimated (bench/make_rows.awk kind=valid)
#   batch JSON Lines, per row     the same rows
#   batch CSV, per refused row    the same rows with one value out of range
#                                 (kind=refused), every one refused
#   batch JSON Lines, per refused row
#   batch from JSON Lines, per row / per refused row
#                                 the same rows read as JSON Lines
#                                 (format=jsonl, --input-format jsonl),
#                                 written as CSV
# The batch runs on one thread (-j 1): the figures are the work of a row.
#   --version, --help             each a whole run
#   start and quit                `q` at the first prompt
# Start-up has limits: --version under 300,000 instructions, start and quit
# under 60,000 (no static set-up of the standard streams or locales); a
# count over its limit is marked "over" and the script exits with 1.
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

# Batch rows: the three regions in turn, estimated or refused.
rows=5000
for kind in valid refused; do
  awk -v rows="$rows" -v kind="$kind" -f "$here/make_rows.awk" > "$work/$kind.1.csv"
  awk -v rows=$((2 * rows)) -v kind="$kind" -f "$here/make_rows.awk" > "$work/$kind.2.csv"
  awk -v rows="$rows" -v kind="$kind" -v format=jsonl -f "$here/make_rows.awk" > "$work/$kind.1.jsonl"
  awk -v rows=$((2 * rows)) -v kind="$kind" -v format=jsonl -f "$here/make_rows.awk" > "$work/$kind.2.jsonl"
done
: > "$work/empty"
printf 'q\n' > "$work/quit"

dialogue=$(per_item "$(count "$work/sites1.txt")" "$(count "$work/sites2.txt")" "$n")
batch_row() {  # kind, then the batch's options
  local kind="$1"
  shift
  per_item "$(count "$work/empty" batch -j 1 "$@" "$work/$kind.1.csv")" \
           "$(count "$work/empty" batch -j 1 "$@" "$work/$kind.2.csv")" "$rows"
}
jsonl_row() {  # kind
  per_item "$(count "$work/empty" batch -j 1 --input-format jsonl "$work/$1.1.jsonl")" \
           "$(count "$work/empty" batch -j 1 --input-format jsonl "$work/$1.2.jsonl")" "$rows"
}
csv=$(batch_row valid)
jsonl=$(batch_row valid --format jsonl)
csv_refused=$(batch_row refused)
jsonl_refused=$(batch_row refused --format jsonl)
from_jsonl=$(jsonl_row valid)
from_jsonl_refused=$(jsonl_row refused)
version=$(count "$work/empty" --version)
help=$(count "$work/empty" --help)
quit=$(count "$work/quit")

printf '%-34s %12s\n' "what" "instructions"
printf '%-34s %12s\n' "dialogue, per scripted site" "$dialogue"
printf '%-34s %12s\n' "batch CSV, per row" "$csv"
printf '%-34s %12s\n' "batch JSON Lines, per row" "$jsonl"
printf '%-34s %12s\n' "batch CSV, per refused row" "$csv_refused"
printf '%-34s %12s\n' "batch JSON Lines, per refused row" "$jsonl_refused"
printf '%-34s %12s\n' "batch from JSON Lines, per row" "$from_jsonl"
printf '%-34s %12s\n' "batch from JSON Lines, per refused" "$from_jsonl_refused"
# A start-up count against its limit.
limited() {  # what, count, limit
  local verdict="under $3"
  [ "$2" -lt "$3" ] || { verdict="OVER $3"; over=1; }
  printf '%-34s %12s  %s\n' "$1" "$2" "$verdict"
}
over=0
limited "--version" "$version" 300000
limited "--help" "$help" 300000
limited "start and quit" "$quit" 60000
exit "$over"
