#!/bin/sh
# Installs the R package into LIBRARY from a fresh copy of r/ (in SCRATCH)
# with the tree's sources: what the build's R tests load.
#   sh r/tools/install.sh SCRATCH LIBRARY
set -eu
tree=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
library=$2
rm -rf "$scratch"
mkdir -p "$scratch" "$library"
cp -R "$tree/r" "$scratch/q7est"
rm -rf "$scratch/q7est/src/core" "$scratch/q7est/src/Makevars" "$scratch/q7est/src/Makevars.in"
find "$scratch/q7est/src" -name '*.o' -exec rm -f {} + -o -name '*.so' -exec rm -f {} +
sh "$tree/r/tools/copy_core.sh" "$scratch/q7est"
MAKEFLAGS=-j${Q7EST_R_JOBS:-2} R CMD INSTALL --no-docs --no-multiarch -l "$library" "$scratch/q7est"
