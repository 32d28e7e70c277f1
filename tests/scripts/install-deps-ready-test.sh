#!/usr/bin/env bash
# On the machine ./test has just set up, `scripts/install-deps test` finds everything, says so in
# one line, names the tools it found, and changes nothing: apt-get, sudo, dpkg and pip on PATH
# are stand-ins that record any call and fail, and the Debian package database and the
# checkout's build/test-tools are the same before and after.
#
#   install-deps-ready-test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d "${2:-/tmp}/install-deps-ready.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
for tool in apt-get apt sudo dpkg pip pip3; do
  printf '#!/bin/bash\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

snapshot() {
  md5sum /var/lib/dpkg/status
  find "$source_dir/build/test-tools" -printf '%p %s %T@\n' 2>/dev/null | sort
}

before=$(snapshot)
PATH=$work/bin:$PATH "$source_dir/scripts/install-deps" test >"$work/out" 2>"$work/err"
status=$?
after=$(snapshot)

failed=""
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
[[ $status -eq 0 ]] || fail "exit status $status"
[[ "$(<"$work/err")" == 'install-deps: everything `test` needs is present; nothing installed' ]] ||
  fail "stderr: $(<"$work/err")"
[[ ! -e "$work/calls" ]] || fail "it called: $(<"$work/calls")"
[[ "$before" == "$after" ]] || fail "it changed the machine:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
mapfile -t lines <"$work/out"
[[ ${#lines[@]} -eq 2 && "${lines[0]}" == moto_server=/* && "${lines[1]}" == python=/* ]] ||
  fail "stdout: $(<"$work/out")"
for line in "${lines[@]}"; do
  [[ -x "${line#*=}" ]] || fail "not an executable: $line"
done

[[ -z "$failed" ]] || exit 1
echo "install-deps-ready-test: nothing missing, nothing changed ($(tr '\n' ' ' <"$work/out"))"
