#!/usr/bin/env bash
# Walks scripts/install-deps through its set-up paths on stand-ins, so nothing is installed: a
# package lister that answers from a list, and apt-get, sudo, Debian's python3 and the virtual
# environment's pip that only record what they are asked (and fail, where a case says so). The
# script runs on a PATH of those stand-ins and the few plain tools it uses, from a copy of its
# checkout in a temporary folder.
#
#   install-deps-test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d "${2:-/tmp}/install-deps-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
fakes=$work/bin
mkdir -p "$checkout/scripts" "$fakes" "$work/moto" "$work/debian"
cp "$source_dir/scripts/install-deps" "$source_dir/scripts/test-requirements.txt" "$checkout/scripts/"
for tool in dirname cmp cp env grep mkdir rm tail; do ln -s "$(command -v "$tool")" "$fakes/$tool"; done

# Each stand-in appends its name and arguments to $FAKE_LOG.
cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f='${Status}' NAME: "installed" when NAME is a line of $FAKE_INSTALLED.
name=${!#}
if /bin/grep -qxF -- "$name" "$FAKE_INSTALLED"; then printf 'install ok installed'; exit 0; fi
echo "dpkg-query: no packages found matching $name" >&2
exit 1
EOF
cat >"$fakes/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_LOG"
if [[ "$FAKE_INDEX" == unreachable ]]; then
  if [[ "$1" == update ]]; then
    echo "W: Failed to fetch http://mirror.invalid/debian/dists/bookworm/InRelease  Temporary failure resolving 'mirror.invalid'"
    exit 0
  fi
  echo "E: Unable to locate package ${!#}"
  exit 100
fi
if [[ "$1" == install ]]; then
  shift 4  # -y -q --no-install-recommends
  echo "Setting up $*"
  if [[ "$FAKE_INDEX" == broken ]]; then
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
    exit 100
  fi
fi
EOF
cat >"$fakes/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE_LOG"
exec "$@"
EOF
cat >"$fakes/id" <<'EOF'
#!/bin/bash
echo "$FAKE_UID"
EOF
# Debian's python3: `-m venv DIR` makes DIR/bin with a python and a pip; that pip "installs"
# moto_server, or fails as pip does when the package index cannot be reached.
cat >"$work/debian/python3" <<'EOF'
#!/bin/bash
echo "python3 $*" >>"$FAKE_LOG"
[[ "$1 $2" == "-m venv" ]] || exit 1
/bin/mkdir -p "$3/bin"
printf '#!/bin/bash\n' >"$3/bin/python"
/bin/cat >"$3/bin/pip" <<'PIP'
#!/bin/bash
echo "pip $*" >>"$FAKE_LOG"
if [[ "$FAKE_INDEX" == unreachable ]]; then
  echo "WARNING: Retrying (Retry(total=0)) after connection broken by 'NewConnectionError(...: Failed to establish a new connection: [Errno -2] Name or service not known')': /simple/moto/"
  echo "ERROR: No matching distribution found for moto[server]==5.2.1"
  exit 1
fi
printf '#!/bin/bash\n' >"${0%/pip}/moto_server"
/bin/chmod +x "${0%/pip}/moto_server"
PIP
/bin/chmod +x "$3/bin/python" "$3/bin/pip"
EOF
printf '#!/bin/bash\n' >"$work/moto/moto_server"
chmod +x "$fakes"/* "$work/debian/python3" "$work/moto/moto_server"

export FAKE_LOG=$work/log FAKE_INSTALLED=$work/installed FAKE_INDEX=reachable FAKE_UID=0
export INSTALL_DEPS_PYTHON=$work/debian/python3
test_tools=(postgresql-15 python3-botocore python3-yaml python3-venv)
failures=0

fail() {
  echo "FAIL: $case_name: $*" >&2
  failures=$((failures + 1))
}

# Runs install-deps with arguments "$@" on the stand-ins' PATH (plus $extra_path); fills $status,
# $out, $err and $calls (what the stand-ins were asked, one line each).
run() {
  : >"$FAKE_LOG"
  PATH=$fakes${extra_path:+:$extra_path} "$BASH" "$checkout/scripts/install-deps" "$@" \
    >"$work/out" 2>"$work/err"
  status=$?
  out=$(<"$work/out")
  err=$(<"$work/err")
  calls=$(<"$FAKE_LOG")
}

expect_eq() {  # what actual expected
  [[ "$2" == "$3" ]] || fail "$1:"$'\n'"  got:  ${2//$'\n'/$'\n'        }"$'\n'"  want: ${3//$'\n'/$'\n'        }"
}

# The packages `apt-get install` was asked for, one line.
asked() { sed -n 's/^apt-get install -y -q --no-install-recommends //p' <<<"$calls"; }

case_name="build on an empty machine asks for build packages only"
: >"$FAKE_INSTALLED"
extra_path=$work/moto
run build
expect_eq "exit status" "$status" 0
build_packages=$(asked)
[[ " $build_packages " == *" g++ "* && " $build_packages " == *" cmake "* && " $build_packages " == *" libpqxx-dev "* ]] ||
  fail "no compiler, CMake or libpqxx in: $build_packages"
for tool in "${test_tools[@]}" time moto; do
  [[ " $build_packages " != *" $tool"[\ \[=]* ]] || fail "asks for the test tool $tool: $build_packages"
done
expect_eq "calls" "$(grep -v '^apt-get install ' <<<"$calls")" "apt-get update -q"
[[ ! -e "$checkout/build/test-tools" ]] || fail "made build/test-tools"
expect_eq "stdout" "$out" ""

case_name="build with the build packages present installs nothing"
tr ' ' '\n' <<<"$build_packages" >"$FAKE_INSTALLED"
run build
expect_eq "exit status" "$status" 0
expect_eq "stderr" "$err" 'install-deps: everything `build` needs is present; nothing installed'
expect_eq "calls" "$calls" ""

case_name="test without moto_server on PATH takes the virtual-environment path"
extra_path=""
run test
expect_eq "exit status" "$status" 0
expect_eq "calls" "$calls" "apt-get update -q
apt-get install -y -q --no-install-recommends postgresql-15 python3-venv
python3 -m venv $checkout/build/test-tools/venv
pip install --require-virtualenv --disable-pip-version-check --retries 2 -r $checkout/scripts/test-requirements.txt"
expect_eq "stdout" "$out" "moto_server=$checkout/build/test-tools/venv/bin/moto_server
python=$checkout/build/test-tools/venv/bin/python"

case_name="test on the machine the last case made ready installs nothing"
printf '%s\n' postgresql-15 python3-venv >>"$FAKE_INSTALLED"
run test
expect_eq "exit status" "$status" 0
expect_eq "stderr" "$err" 'install-deps: everything `test` needs is present; nothing installed'
expect_eq "calls" "$calls" ""
expect_eq "stdout" "$out" "moto_server=$checkout/build/test-tools/venv/bin/moto_server
python=$checkout/build/test-tools/venv/bin/python"

case_name="a changed pin file fills the environment again"
echo "# changed" >>"$checkout/scripts/test-requirements.txt"
run test
expect_eq "exit status" "$status" 0
expect_eq "calls" "$calls" \
  "pip install --require-virtualenv --disable-pip-version-check --retries 2 -r $checkout/scripts/test-requirements.txt"
cp "$source_dir/scripts/test-requirements.txt" "$checkout/scripts/"

case_name="test with moto_server on PATH uses it with Debian's botocore"
extra_path=$work/moto
run test
expect_eq "exit status" "$status" 0
expect_eq "calls" "$calls" "apt-get update -q
apt-get install -y -q --no-install-recommends python3-botocore python3-yaml"
expect_eq "stdout" "$out" "moto_server=$work/moto/moto_server
python=$work/debian/python3"

case_name="an unreachable Debian index stops with one line"
: >"$FAKE_INSTALLED"
FAKE_INDEX=unreachable FAKE_UID=1000
run build
expect_eq "exit status" "$status" 1
expect_eq "stderr" "$err" "install-deps: installing $build_packages (apt-get; log in build/install-deps/apt.log)
install-deps: the Debian package index cannot be reached; missing $build_packages; install them with: sudo apt-get update && sudo apt-get install $build_packages"
expect_eq "first call" "${calls%%$'\n'*}" "sudo apt-get update -q"

case_name="an unreachable Python index stops with one line"
rm -rf "$checkout/build"
printf '%s\n' $build_packages postgresql-15 python3-venv >"$FAKE_INSTALLED"
extra_path=""
FAKE_UID=0
run test
expect_eq "exit status" "$status" 1
expect_eq "stderr" "$err" "install-deps: no moto_server on PATH; installing moto[server]==5.2.1 into build/test-tools/venv (pins in scripts/test-requirements.txt; log in build/install-deps/pip.log)
install-deps: moto_server is missing and the Python package index cannot be reached; install it with: build/test-tools/venv/bin/pip install -r scripts/test-requirements.txt (or put a moto_server on PATH)"
expect_eq "stdout" "$out" ""

case_name="fuzz on a machine with the build packages asks for clang 14 and its runtimes only"
tr ' ' '\n' <<<"$build_packages" >"$FAKE_INSTALLED"
extra_path=""
FAKE_UID=0
FAKE_INDEX=reachable
run fuzz
expect_eq "exit status" "$status" 0
expect_eq "asked" "$(asked)" "clang-14 libclang-rt-14-dev"
expect_eq "stdout" "$out" ""

case_name="every run that installs keeps the log of the ones before"
rm -rf "$checkout/build"
: >"$FAKE_INSTALLED"
extra_path=$work/moto
run build
expect_eq "exit status" "$status" 0
FAKE_INDEX=unreachable
run test
expect_eq "exit status" "$status" 1
tr ' ' '\n' <<<"$build_packages" >"$FAKE_INSTALLED"
FAKE_INDEX=broken
run test
expect_eq "exit status" "$status" 1
# What the failed run shows is its own part: the unreachable index of the run before is not it.
expect_eq "stderr" "$err" "install-deps: installing postgresql-15 python3-botocore python3-yaml (apt-get; log in build/install-deps/apt.log)
Setting up postgresql-15 python3-botocore python3-yaml
E: Sub-process /usr/bin/dpkg returned an error code (1)
install-deps: apt-get could not install postgresql-15 python3-botocore python3-yaml (see build/install-deps/apt.log); install them with: apt-get update && apt-get install postgresql-15 python3-botocore python3-yaml"
FAKE_INDEX=reachable
log=$(<"$checkout/build/install-deps/apt.log")
time_pattern='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z'
expect_eq "headers" "$(grep -E "^==== scripts/install-deps (build|test), $time_pattern: apt-get install " <<<"$log" |
  sed -E "s/$time_pattern/TIME/")" "==== scripts/install-deps build, TIME: apt-get install $build_packages
==== scripts/install-deps test, TIME: apt-get install $build_packages postgresql-15 python3-botocore python3-yaml
==== scripts/install-deps test, TIME: apt-get install postgresql-15 python3-botocore python3-yaml"
expect_eq "the first run's installs" "$(grep -c "^Setting up $build_packages\$" <<<"$log")" 1
[[ "$log" == *"Temporary failure resolving"* ]] || fail "the unreachable run's output is gone: $log"

case_name="no argument is a usage error"
run
expect_eq "exit status" "$status" 2
expect_eq "stderr" "$err" "usage: scripts/install-deps build|test|bench|fuzz"

if ((failures > 0)); then
  echo "install-deps-test: $failures failed" >&2
  exit 1
fi
echo "install-deps-test: every case passed"
