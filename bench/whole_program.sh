#!/usr/bin/env bash
# Whole-program figures of q7est on this machine, each beside a reference run
# in the same session, run for run in turn:
#
#   1. Throughput: N scripted sites (bench/make_sites.awk: all three regions,
#      refused values and invalid regions mixed in) read from a file, the
#      dialogue written to a file. Sites per second, output bytes per second
#      and peak resident memory, against `cat` copying a file of the same
#      output bytes.
#   2. Start-up: start until the first prompt has been written, and a plain
#      quit (`echo q | q7est`), against a C program that does nothing.
#
# Usage: bench/whole_program.sh [-n SITES] [-r RUNS] [-s STARTS] [-k] [Q7EST]
#   -n SITES   sites in the generated input (default 100000)
#   -r RUNS    measured runs of each program for throughput (default 10)
#   -s STARTS  measured runs of each program for start-up (default 2000)
#   -k         keep the work directory (input, outputs, helpers)
#   Q7EST      the program (default build-bench/q7est of this tree, a
#              Release build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release)
#
# Needs a C compiler (cc) and awk; /usr/bin/time, when present, cross-checks
# the peak resident memory.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
sites=100000
runs=10
starts=2000
keep=0
while getopts "n:r:s:k" option; do
  case "$option" in
    n) sites="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    s) starts="$OPTARG" ;;
    k) keep=1 ;;
    *) sed -n '2,22p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
program="$(realpath "${1:-$here/../build-bench/q7est}")"
[ -x "$program" ] || { echo "whole_program.sh: no program at $program (build it first)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/q7est-bench.XXXXXX")"
if [ "$keep" = 1 ]; then echo "work directory: $work"; else trap 'rm -rf "$work"' EXIT; fi

cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"
printf 'int main(void) { return 0; }\n' > "$work/nothing.c"
cc -O2 -o "$work/nothing" "$work/nothing.c"
# The least a program can do to write the dialogue's bytes: have them (a
# file of them mapped into memory, the pages there at once) and write them
# out in 64 KiB writes, as q7est's writer does.
cat > "$work/precomputed.c" <<'PRECOMPUTED'
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  if (st.st_size == 0) return 0;
  const char* bytes = mmap(0, st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (bytes == MAP_FAILED) return 1;
  for (off_t at = 0; at < st.st_size;) {
    size_t piece = st.st_size - at < 65536 ? st.st_size - at : 65536;
    ssize_t put = write(1, bytes + at, piece);
    if (put <= 0) return 1;
    at += put;
  }
  return 0;
}
PRECOMPUTED
cc -O2 -o "$work/precomputed" "$work/precomputed.c"

awk -v sites="$sites" -v seed=1 -f "$here/make_sites.awk" > "$work/sites.txt" 2> "$work/mixed.txt"
read -r _ invalid refused < <(tr '=' ' ' < "$work/mixed.txt" | awk '{print $2, $4, $6}')

# One unmeasured run: the reference copy for cat, and a check that the
# program saw the input as generated.
status=0
"$program" < "$work/sites.txt" > "$work/expected.txt" || status=$?
reports=$(grep -c 'Estimate of low flows' "$work/expected.txt" || true)
range_messages=$(grep -c 'Value out of range' "$work/expected.txt" || true)
region_messages=$(grep -c 'Invalid region' "$work/expected.txt" || true)
if [ "$status" != 0 ] || [ "$reports" != "$sites" ] || [ "$range_messages" != "$refused" ] ||
   [ "$region_messages" != "$invalid" ]; then
  echo "whole_program.sh: unexpected run: status $status, $reports reports for $sites sites," \
       "$range_messages range messages for $refused refused values," \
       "$region_messages region messages for $invalid invalid regions" >&2
  exit 1
fi
input_bytes=$(wc -c < "$work/sites.txt")
output_bytes=$(wc -c < "$work/expected.txt")

field() { sed -n "s/^$1: .*$2=\([0-9.]*\).*/\1/p" "$3"; }
ratio() { sed -n "s/^ratio_${2:-median}=//p" "$1"; }

"$work/spawn_timer" file "$runs" "$work/sites.txt" "$work/out.txt" "$program" --vs /bin/cat "$work/expected.txt" \
  > "$work/throughput.txt"
# For context: a copy through user space in the 64 KiB writes that q7est's
# writer makes, where cat copies inside the kernel (copy_file_range).
"$work/spawn_timer" file "$runs" "$work/sites.txt" "$work/out.txt" /bin/dd if="$work/expected.txt" bs=64K status=none \
  --vs /bin/cat "$work/expected.txt" > "$work/dd.txt"
"$work/spawn_timer" file "$runs" "$work/sites.txt" "$work/out.txt" "$program" \
  --vs "$work/precomputed" "$work/expected.txt" > "$work/precomputed.txt"

"$work/spawn_timer" prompt "$starts" "(q or Q to quit)" "$program" --vs "$work/nothing" > "$work/prompt.txt"
"$work/spawn_timer" quit "$starts" "$program" --vs "$work/nothing" > "$work/quit.txt"

time_rss=""
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v "$program" < "$work/sites.txt" > "$work/out.txt" 2> "$work/time.txt"
  time_rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
else
  "$program" < "$work/sites.txt" > "$work/out.txt"
fi
cmp -s "$work/out.txt" "$work/expected.txt" || { echo "whole_program.sh: output differs between runs" >&2; exit 1; }

median=$(field program median_us "$work/throughput.txt")
cat_median=$(field reference median_us "$work/throughput.txt")
awk -v sites="$sites" -v bytes="$output_bytes" -v input="$input_bytes" -v us="$median" -v cat_us="$cat_median" \
    -v min="$(field program min_us "$work/throughput.txt")" -v cat_min="$(field reference min_us "$work/throughput.txt")" \
    -v ratio_min="$(ratio "$work/throughput.txt" min)" \
    -v user="$(field program user_us "$work/throughput.txt")" -v sys="$(field program system_us "$work/throughput.txt")" \
    -v rss="$(field program max_rss_kib "$work/throughput.txt")" -v cat_rss="$(field reference max_rss_kib "$work/throughput.txt")" \
    -v time_rss="$time_rss" -v dd_us="$(field program median_us "$work/dd.txt")" -v runs="$runs" \
    -v ratio="$(ratio "$work/throughput.txt")" -v dd_ratio="$(ratio "$work/dd.txt")" \
    -v pre_us="$(field reference median_us "$work/precomputed.txt")" -v pre_ratio="$(ratio "$work/precomputed.txt")" \
    -v pre_ratio_min="$(ratio "$work/precomputed.txt" min)" 'BEGIN {
  printf "Throughput: %d sites (%d input bytes, %d output bytes), median (fastest) of %d runs each\n",
         sites, input, bytes, runs
  printf "  q7est       %7.1f ms (%.1f)  %8.0f sites/s  %6.1f MB/s out  user %.1f ms, system %.1f ms  peak RSS %d KiB%s\n",
         us / 1e3, min / 1e3, sites / (us / 1e6), bytes / (us / 1e6) / 1e6, user / 1e3, sys / 1e3, rss,
         time_rss == "" ? "" : sprintf(" (/usr/bin/time: %d KiB)", time_rss)
  printf "  cat         %7.1f ms (%.1f)                    %6.1f MB/s out                                 peak RSS %d KiB\n",
         cat_us / 1e3, cat_min / 1e3, bytes / (cat_us / 1e6) / 1e6, cat_rss
  printf "  q7est / cat %7.2f    (%.2f)\n", ratio, ratio_min
  printf "  precomputed %7.1f ms      (the same bytes mapped from a file, 64 KiB writes)\n", pre_us / 1e3
  printf "  q7est / precomputed %5.2f (%.2f)\n", pre_ratio, pre_ratio_min
  printf "  (context: dd bs=64K copying the same bytes %.1f ms, %.2f times cat)\n", dd_us / 1e3, dd_ratio
}'
for kind in prompt quit; do
  awk -v kind="$kind" -v starts="$starts" '
    /^program:/   { for (i = 2; i <= NF; ++i) { split($i, kv, "="); p[kv[1]] = kv[2] } }
    /^reference:/ { for (i = 2; i <= NF; ++i) { split($i, kv, "="); r[kv[1]] = kv[2] } }
    /^ratio_median=/ { split($0, kv, "="); ratio = kv[2] }
    /^ratio_min=/ { split($0, kv, "="); ratio_min = kv[2] }
    END {
      if (kind == "prompt") printf "Start to first prompt, median (fastest) of %d runs each\n", starts
      else printf "Plain quit (echo q | q7est), median (fastest) of %d runs each\n", starts
      printf "  q7est          %7.1f us (%.1f)  peak RSS %d KiB\n", p["median_us"], p["min_us"], p["max_rss_kib"]
      printf "  do-nothing C   %7.1f us (%.1f)  peak RSS %d KiB\n", r["median_us"], r["min_us"], r["max_rss_kib"]
      printf "  q7est / C      %7.2f    (%.2f)\n", ratio, ratio_min
    }' "$work/$kind.txt"
done
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
