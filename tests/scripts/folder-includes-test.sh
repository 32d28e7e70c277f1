#!/usr/bin/env bash
# The include check of the folder libraries (cmake/CheckFolderIncludes.cmake) on a small source
# tree: every form that reaches a header of a folder the library does not link fails the check,
# one failure each, however the include is written; headers of the folder itself, of a linked
# folder and of the system pass.
#
#   folder-includes-test.sh SOURCE_DIR WORK_DIR CMAKE
set -uo pipefail

source_dir=$1
cmake=$3
work=$(mktemp -d "${2:-/tmp}/folder-includes.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/store/road" "$work/src/base"
touch "$work/src/store/own.hpp" "$work/src/store/road/road.hpp" "$work/src/base/base.hpp" "$work/outside.hpp"

failed=""
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# check REACH LINE...: runs the check of src/store over a file of the given lines.
check() {
  local reach=$1
  shift
  printf '%s\n' "$@" >"$work/src/store/file.cpp"
  rm -f "$work/stamp"
  "$cmake" -DFOLDER=store "-DREACH=$reach" -DSOURCE_ROOT="$work/src" -DSTAMP="$work/stamp" \
    -P "$source_dir/cmake/CheckFolderIncludes.cmake" >"$work/out" 2>&1
}

# What the check printed, its lines unwrapped.
printed() { tr -s ' \n' '  ' <"$work/out"; }

allowed=('#include <vector>' '#include "own.hpp"' '#include "store/own.hpp"' '#include <store/own.hpp>'
         '#include "../base/base.hpp"' '#include <base/base.hpp>' ' #  include "base/base.hpp"'
         '// #include "road/road.hpp"' '#include "no/such/header.hpp"')
if check "store;base" "${allowed[@]}"; then
  [[ -e "$work/stamp" ]] || fail "a passing check left no stamp"
else
  fail "allowed includes refused: $(printed)"
fi

# Each form of an include src/store may not make when it links nothing, with its failure.
while IFS='|' read -r line want; do
  if check "store" "$line"; then
    fail "passed: $line"
  elif ! printed | grep -qF "src/store/file.cpp: error: #include $want"; then
    fail "$line: $(printed)"
  fi
  [[ ! -e "$work/stamp" ]] || fail "a failing check left its stamp: $line"
done <<'CASES'
#include "road/road.hpp"|"road/road.hpp": src/store does not link src/store/road
#include "./road/road.hpp"|"./road/road.hpp": src/store does not link src/store/road
#include "store/road/road.hpp"|"store/road/road.hpp": src/store does not link src/store/road
#include <store/road/road.hpp>|<store/road/road.hpp>: src/store does not link src/store/road
#include "../store/road/road.hpp"|"../store/road/road.hpp": src/store does not link src/store/road
#include "../base/base.hpp"|"../base/base.hpp": src/store does not link src/base
#include <base/base.hpp>|<base/base.hpp>: src/store does not link src/base
#include "base/base.hpp"|"base/base.hpp": src/store does not link src/base
#include "../../outside.hpp"|"../../outside.hpp": a file outside src/
CASES

# Every refused line of a file is named, one failure each.
if check "store" '#include "own.hpp"' '#include "../base/base.hpp"' '#include <base/base.hpp>'; then
  fail "passed with two refused includes"
else
  [[ $(printed | grep -oF "does not link src/base" | wc -l) -eq 2 ]] || fail "not one failure per include: $(printed)"
fi

[[ -z "$failed" ]]
