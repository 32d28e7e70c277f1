#!/usr/bin/env bash
# scripts/order-hot-code on a small program: from a link map and the addresses that ran, the script
# it writes moves the sections that ran, of functions built one section each and of an archive
# member built without, in front of the rest of the text, and leaves the others where they were;
# the program links with it and runs as before. Its check passes that script on the program, and
# reports each line that names a function the program no longer has or a member it does not hold.
#
#   order-hot-code-test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d "${2:-/tmp}/order-hot-code.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failed=""
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Cold code first in each file, so that the plain link puts it in front of the code that runs.
cat >own.cpp <<'CODE'
extern "C" int cold_own(int x) { return x * 7 + 1; }
extern "C" int hot_own(int x) { return x + 2; }
CODE
cat >member.cpp <<'CODE'
extern "C" int cold_member(int x) { return x * 11 + 3; }
extern "C" int hot_member(int x) { return x + 5; }
CODE
# A member the program never calls, so the link leaves it out.
cat >unused.cpp <<'CODE'
extern "C" int unused_member(int x) { return x - 1; }
CODE
cat >main.cpp <<'CODE'
#include <cstdio>
extern "C" int cold_own(int), hot_own(int), cold_member(int), hot_member(int);
int (*volatile kept[])(int) = {cold_own, cold_member};
int main(int argc, char**) {
  std::printf("%d\n", hot_own(argc) + hot_member(argc));
  return 0;
}
CODE
c++ -O1 -ffunction-sections -c own.cpp main.cpp &&
  c++ -O1 -c member.cpp unused.cpp && ar rcs libmember.a member.o unused.o &&
  c++ main.o own.o libmember.a -Wl,-Map=plain.map -o plain || { echo "FAIL: the plain link" >&2; exit 1; }

address() { nm "$1" | awk -v name="$2" '$3 == name {print $1}'; }
{ address plain main; address plain hot_own; address plain hot_member; } >ran
python3 "$source_dir/scripts/order-hot-code" --map plain.map --ran ran --output hot.ld 2>/dev/null ||
  fail "the script failed on the map"
c++ main.o own.o libmember.a -Wl,-T,hot.ld -o ordered || { echo "FAIL: the link with the script" >&2; exit 1; }

grep -q '^    \*(\.text\.hot_own)$' hot.ld || fail "the function's own section is not named alone"
grep -q '^    \*libmember\.a:member\.o(\.text)$' hot.ld || fail "the member's text is not named with its member"
grep -q 'cold_own' hot.ld && fail "a function that did not run is listed"

# The bounds of the block, then where each function lies.
read -r block_start block_size < <(objdump -h ordered | awk '$2 == ".text.hot" {print $4, $3}')
[[ -n "${block_start:-}" ]] || { echo "FAIL: the program has no .text.hot" >&2; exit 1; }
inside() {
  local at=$((16#$(address ordered "$1")))
  ((at >= 16#$block_start && at < 16#$block_start + 16#$block_size))
}
for name in main hot_own hot_member; do
  inside "$name" || fail "$name, which ran, is not in the block"
done
inside cold_own && fail "cold_own, which did not run, was moved into the block"
[[ "$(./ordered)" == "$(./plain)" && "$(./plain)" == 9 ]] || fail "the ordered program prints $(./ordered), not 9"

# The check: the script just written names only code the program holds; each line that names a
# function it lost, a member the link left out or a member the archive lacks is reported, alone.
python3 "$source_dir/scripts/order-hot-code" --check ordered --output hot.ld --library-dir . 2>check.err ||
  fail "the check rejects the script it wrote: $(cat check.err)"
sed -e '/^  {$/a\    *(.text.gone_function)' -e '/^  {$/a\    *libmember.a:unused.o(.text)' \
  -e '/^  {$/a\    *libmember.a:gone.o(.text)' hot.ld >stale.ld
if python3 "$source_dir/scripts/order-hot-code" --check ordered --output stale.ld --library-dir . 2>check.err; then
  fail "the check passes a script that names code the program does not hold"
fi
for why in "no function gone_function" "holds none of libmember.a:unused.o" "has no member gone.o"; do
  grep -qF "$why" check.err || fail "the check does not say: $why"
done
grep -qE 'hot_own|hot_member|member\.o' check.err && fail "the check reports code the program holds: $(cat check.err)"
# As the test command runs it, the check reports the same lines and succeeds: a stale line costs
# memory, not a failed test. Only a program linked without the list fails it.
python3 "$source_dir/scripts/order-hot-code" --check ordered --report --output stale.ld --library-dir . 2>report.err ||
  fail "the report fails on stale lines: $(cat report.err)"
cmp -s check.err report.err || fail "the report names other lines than the check:"$'\n'"$(diff check.err report.err)"
if python3 "$source_dir/scripts/order-hot-code" --check plain --report --output hot.ld --library-dir . 2>report.err; then
  fail "the report passes a program linked without the list"
fi
grep -qF "plain has no .text.hot: it was linked without hot.ld" report.err ||
  fail "a program without the block is not named: $(cat report.err)"
python3 "$source_dir/scripts/order-hot-code" --check missing --output hot.ld 2>check.err &&
  fail "the check passes without a converter"
grep -qF "no converter at missing: build the Release converter first" check.err ||
  fail "a missing converter is not named: $(cat check.err)"

[[ -z "$failed" ]] && echo "order-hot-code: ok"
[[ -z "$failed" ]]
