#!/usr/bin/env bash
# Runs ./run, the script itself, in a throw-away checkout whose project is one small program built
# by the real cmake, ninja and compiler, with a stand-in scripts/install-deps: without an argument
# it prints its usage line and builds nothing; a failing step prints what went wrong and names the
# step; a build shows its progress on standard error and leaves standard output to the program;
# nothing is printed when nothing needs building.
#
#   run-script-test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d "${2:-/tmp}/run-script-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
mkdir -p "$checkout/scripts" "$checkout/src" "$work/elsewhere" "$work/bin"
cp "$source_dir/run" "$source_dir/CMakePresets.json" "$checkout/"

# The stand-in for scripts/install-deps: records its call, and fails when $FAKE_DEPS says so.
cat >"$checkout/scripts/install-deps" <<'EOF'
#!/bin/bash
echo "install-deps $*" >>"$FAKE_LOG"
if [[ "$FAKE_DEPS" == missing ]]; then
  echo "install-deps: the Debian package index cannot be reached; missing g++" >&2
  exit 1
fi
EOF
# A cmake ahead of the real one on PATH that records its call, then hands over.
real_cmake=$(command -v cmake) || { echo "no cmake on PATH" >&2; exit 1; }
cat >"$work/bin/cmake" <<EOF
#!/bin/bash
echo "cmake \$*" >>"\$FAKE_LOG"
exec "$real_cmake" "\$@"
EOF
chmod +x "$checkout/scripts/install-deps" "$work/bin/cmake"

cat >"$checkout/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(run_script_test CXX)
add_subdirectory(src)
EOF
# Globbed with CONFIGURE_DEPENDS as the project's own folders are, so that ninja checks the globs on
# every build, as it does in the real checkout.
cat >"$checkout/src/CMakeLists.txt" <<'EOF'
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
add_executable(corvantis ${sources})
EOF
# The program in place of the converter: its argument and working folder on standard output, a
# line on standard error, exit status 3.
good_program='#include <cstdio>
#include <unistd.h>
int main(int argc, char** argv) {
  char cwd[4096];
  std::printf("converted %s in %s\n", argc > 1 ? argv[1] : "-", getcwd(cwd, sizeof cwd));
  std::fprintf(stderr, "program: a line of its own\n");
  return 3;
}'

export FAKE_LOG=$work/log FAKE_DEPS=present
export PATH=$work/bin:$PATH
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run_case NAME ARGS...: runs ./run from another folder, bounded in time; sets status, out, err and
# calls (what the stand-ins recorded).
run_case() {
  local name=$1
  shift
  : >"$FAKE_LOG"
  (cd "$work/elsewhere" && timeout 300 "$checkout/run" "$@" >"$work/out" 2>"$work/err")
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$FAKE_LOG")
  echo "--- $name: exit $status" >&2
  sed 's/^/    /' "$work/err" >&2
}

expect_status() { [[ "$status" == "$1" ]] || fail "$case_name: exit status $status, want $1"; }
expect_err_has() { grep -qF -- "$1" <<<"$err" || fail "$case_name: standard error lacks: $1"; }
expect_out() { [[ "$out" == "$1" ]] || fail "$case_name: standard output is [$out], want [$1]"; }

# Without an argument: the usage line and exit 2 at once, before any install or build.
case_name="no argument"
printf '%s\n' "$good_program" >"$checkout/src/main.cpp"
run_case "$case_name"
expect_status 2
[[ "$err" == "usage: ./run FILE" ]] || fail "$case_name: standard error is [$err], want the usage line alone"
expect_out ""
[[ -z "$calls" ]] || fail "$case_name: it ran: $calls"
[[ ! -e "$checkout/build" ]] || fail "$case_name: it made a build folder"

# The set-up step fails: its own message stays, the step is named, nothing is configured.
case_name="install-deps fails"
FAKE_DEPS=missing run_case "$case_name" input.json
expect_status 1
expect_err_has "install-deps: the Debian package index cannot be reached; missing g++"
expect_err_has "run: the install-deps step failed (scripts/install-deps build)"
expect_out ""
grep -q '^cmake' <<<"$calls" && fail "$case_name: it went on to cmake"

# A configure that fails shows CMake's error and names the step.
case_name="configure fails"
cp "$checkout/CMakeLists.txt" "$work/CMakeLists.txt.good"
echo 'message(FATAL_ERROR "this project cannot be configured")' >>"$checkout/CMakeLists.txt"
run_case "$case_name" input.json
expect_status 1
expect_err_has "this project cannot be configured"
expect_err_has "run: the configure step failed (cmake --preset release)"
expect_out ""
grep -q -- '--build' <<<"$calls" && fail "$case_name: it went on to build"
cp "$work/CMakeLists.txt.good" "$checkout/CMakeLists.txt"

# A compile error reaches standard error (ninja prints it on its standard output) with the step.
case_name="build fails"
printf 'int main() { return not_declared_anywhere; }\n' >"$checkout/src/main.cpp"
run_case "$case_name" input.json
expect_status 1
expect_err_has "not_declared_anywhere"
expect_err_has "error:"
expect_err_has "run: the build step failed (cmake --build --preset release)"
expect_out ""

# A build that succeeds shows its progress on standard error; the program then runs in the
# caller's folder, with standard output, standard error and exit status its own.
case_name="build and convert"
printf '%s\n' "$good_program" >"$checkout/src/main.cpp"
run_case "$case_name" input.json
expect_status 3
expect_out "converted input.json in $work/elsewhere"
expect_err_has "run: building the Release converter in build/release"
expect_err_has "Linking CXX executable src/corvantis"
expect_err_has "program: a line of its own"

# Nothing to rebuild: nothing but the program's own line on standard error.
case_name="up to date"
run_case "$case_name" input.json
expect_status 3
expect_out "converted input.json in $work/elsewhere"
[[ "$err" == "program: a line of its own" ]] || fail "$case_name: standard error is [$err], want the program's line alone"

if ((failures > 0)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "every case passed"
