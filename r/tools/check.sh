#!/bin/sh
# Builds the R package's tarball from a copy of r/ with the tree's sources
# and runs R CMD check on it, its tests against the q7est program given (or
# skipped without one); fails on an ERROR or a WARNING. Leaves the tree as
# it was: everything happens in a scratch directory.
#   sh r/tools/check.sh [PATH_TO_Q7EST]
set -eu
tree=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-}
if [ -n "$program" ]; then program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program"); fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$tree/r" "$scratch/q7est"
rm -rf "$scratch/q7est/src/core" "$scratch/q7est/src/Makevars" "$scratch/q7est/src/Makevars.in"
sh "$tree/r/tools/copy_core.sh" "$scratch/q7est"
cd "$scratch"
jobs=${Q7EST_R_JOBS:-2}
MAKEFLAGS=-j$jobs R CMD build q7est
Q7EST_PROGRAM=$program MAKEFLAGS=-j$jobs R CMD check --no-manual q7est_*.tar.gz || {
  cat q7est.Rcheck/00check.log >&2
  exit 1
}
if grep -q '^Status:.*\(WARNING\|ERROR\)' q7est.Rcheck/00check.log; then
  echo "r/tools/check.sh: R CMD check reports a WARNING:" >&2
  cat q7est.Rcheck/00check.log >&2
  exit 1
fi
