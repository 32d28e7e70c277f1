#!/usr/bin/env bash
# scripts/corpus-dir, the one place the tests, the benchmarks and the scripts learn where the shared
# corpus is, in throw-away git checkouts: a checkout with the corpus beside it, a linked worktree
# elsewhere (it finds the corpus beside the main checkout), and a checkout with none.
#
#   corpus-dir-test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d "${2:-/tmp}/corpus-dir-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
git_quiet() { git -c user.name=test -c user.email=test@example.invalid -c init.defaultBranch=main "$@" >/dev/null 2>&1; }

main=$work/top/main
mkdir -p "$main/scripts" "$work/top/shared/corpus/openapi3" "$work/far" "$work/lone/checkout/scripts"
cp "$source_dir/scripts/corpus-dir" "$main/scripts/"
cp "$source_dir/scripts/corpus-dir" "$work/lone/checkout/scripts/"
# Each is a repository of its own, so that none is taken for part of a checkout around the work folder.
git_quiet -C "$main" init && git_quiet -C "$main" add scripts && git_quiet -C "$main" commit -m checkout &&
  git_quiet -C "$main" worktree add -b far "$work/far/wt" && git_quiet -C "$work/lone/checkout" init || { echo "cannot make the test checkouts" >&2; exit 1; }

# check NAME CHECKOUT WANT_STATUS WANT_OUTPUT: runs the checkout's script from an unrelated folder.
check() {
  local got status
  got=$(cd / && "$2/scripts/corpus-dir" 2>"$work/err")
  status=$?
  [[ "$status" == "$3" ]] || fail "$1: exit status $status, want $3"
  [[ "$got" == "$4" ]] || fail "$1: printed [$got], want [$4]"
  [[ ! -s "$work/err" ]] || fail "$1: standard error: $(cat "$work/err")"
}

check "beside the checkout" "$main" 0 "$work/top/shared/corpus"
check "a linked worktree elsewhere" "$work/far/wt" 0 "$work/top/shared/corpus"
check "no corpus" "$work/lone/checkout" 1 ""

if ((failures > 0)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "every case passed"
