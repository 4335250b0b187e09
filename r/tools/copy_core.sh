#!/bin/sh
# Copies the program's estimating core, number text, site and gauged-record
# code from the tree's src/ into r/src/core, and writes r/src/Makevars.in
# with the list of their objects (the package's configure makes Makevars), so that `R CMD build r` makes a tarball that
# builds on its own. The copy is generated (r/.gitignore keeps it out of git):
# the package compiles the very files the batch compiles, never a second copy
# kept by hand. Run it again after changing those files.
# Or into a copy of r/ elsewhere (the build's), leaving the tree untouched:
#   sh r/tools/copy_core.sh              (from anywhere)
#   sh r/tools/copy_core.sh DIRECTORY    (a copy of r/)
set -eu
tree=$(cd "$(dirname "$0")/../.." && pwd)
here=$(cd "${1:-$tree/r}" && pwd)
core="$here/src/core"
rm -rf "$core"
mkdir -p "$core"
# The folders the package's functions reach: every source but the tests.
for folder in models numbers site table gage io; do
  mkdir -p "$core/$folder"
  for file in "$tree/src/$folder"/*.h "$tree/src/$folder"/*.cc; do
    case "$file" in *_test.cc|*_test_support.h|*/scratch_file.*) continue ;; esac
    cp "$file" "$core/$folder/"
  done
done
# The package's version is the program's (project() in CMakeLists.txt).
version=$(sed -n 's/^project(q7est VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
sed "s/^Version: .*/Version: $version/" "$here/DESCRIPTION" > "$here/DESCRIPTION.new"
mv "$here/DESCRIPTION.new" "$here/DESCRIPTION"
# Makevars: the glue and every copied source, one object each.
{
  echo "# Written by tools/copy_core.sh, made Makevars by configure: the program's own sources, copied into core/."
  echo "CXX_STD = CXX20"
  echo "PKG_CPPFLAGS = -Icore"
  # configure: the flag that keeps each step rounded as written, when the
  # compiler takes it.
  echo "PKG_CXXFLAGS = @FP_CONTRACT@"
  printf 'OBJECTS = RcppExports.o estimate_glue.o'
  for glue in "$here"/src/*.cpp; do
    name=$(basename "$glue" .cpp)
    case "$name" in RcppExports|estimate_glue) continue ;; esac
    printf ' %s.o' "$name"
  done
  (cd "$here/src" && find core -name '*.cc' | LC_ALL=C sort) | while read -r source; do
    printf ' \\\n  %s' "${source%.cc}.o"
  done
  echo
} > "$here/src/Makevars.in"
rm -f "$here/src/Makevars"
