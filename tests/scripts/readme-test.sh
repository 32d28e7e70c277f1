#!/usr/bin/env bash
# The README and the maps beside it against the tree: README.md stays short and points at them;
# src/README.md has one row per folder of src/ that holds code, in the order src/CMakeLists.txt
# declares the folder libraries, each naming the folders its library depends on; bench/README.md
# names every file of bench/.
#
#   readme-test.sh SOURCE_DIR [WORK_DIR]
set -uo pipefail

root=$1
max_readme_lines=120
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- README.md ---
readme=$root/README.md
lines=$(wc -l <"$readme")
((lines <= max_readme_lines)) || fail "README.md has $lines lines, more than $max_readme_lines"
for wanted in "./run FILE" "./test" "bench/README.md" "src/README.md" "Linux"; do
  grep -qF -- "$wanted" "$readme" || fail "README.md does not name $wanted"
done

# --- src/README.md against src/CMakeLists.txt ---
# "folder|dependency dependency ..." per corvantis_folder_library call, in the order of the calls.
declared=$(sed 's/#.*//' "$root/src/CMakeLists.txt" | tr '\n' ' ' | grep -o 'corvantis_folder_library([^)]*)' |
  sed 's/^corvantis_folder_library(//; s/)$//' |
  awk '{
    deps = ""; in_deps = 0
    for (i = 2; i <= NF; i++) {
      if ($i == "DEPENDS") { in_deps = 1; continue }
      if ($i == "PUBLIC_LIBS" || $i == "PRIVATE_LIBS") { in_deps = 0; continue }
      if (in_deps) deps = deps " " $i
    }
    print $1 "|" deps
  }')
[[ -n "$declared" ]] || fail "no corvantis_folder_library call found in src/CMakeLists.txt"

# "folder|folder folder ..." per table row of src/README.md: the first cell and the folders the last
# cell names, without their trailing slashes.
mapped=$(grep '^| `' "$root/src/README.md" |
  awk -F'|' '{
    first = $2; gsub(/[` ]/, "", first); sub(/\/$/, "", first)
    last = $(NF - 1); names = ""
    while (match(last, /`[^`]*`/)) {
      name = substr(last, RSTART + 1, RLENGTH - 2); sub(/\/$/, "", name)
      names = names " " name
      last = substr(last, RSTART + RLENGTH)
    }
    print first "|" names
  }')

sorted_words() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort | tr '\n' ' '; }

declared_order=$(cut -d'|' -f1 <<<"$declared")
mapped_order=$(cut -d'|' -f1 <<<"$mapped")
if [[ "$declared_order" != "$mapped_order" ]]; then
  fail "src/README.md's rows are not the folders of src/CMakeLists.txt in its order:
$(diff <(echo "$declared_order") <(echo "$mapped_order") | sed -n 's/^[<>]/    &/p')"
fi
while IFS='|' read -r folder deps; do
  row=$(grep -m1 "^$folder|" <<<"$mapped") || continue
  if [[ "$(sorted_words "$deps")" != "$(sorted_words "${row#*|}")" ]]; then
    fail "src/README.md's row $folder/ names [$(sorted_words "${row#*|}")], src/CMakeLists.txt's DEPENDS [$(sorted_words "$deps")]"
  fi
done <<<"$declared"

# Every folder of src/ that holds code has exactly one row.
while IFS= read -r dir; do
  folder=${dir#"$root/src/"}
  compgen -G "$dir/*.[ch]pp" >/dev/null || continue
  count=$(grep -cx -- "$folder" <<<"$mapped_order")
  ((count == 1)) || fail "src/$folder/ has $count rows in src/README.md, want 1"
done < <(find "$root/src" -mindepth 1 -type d | sort)

# --- bench/README.md ---
bench_readme=$root/bench/README.md
if [[ ! -f "$bench_readme" ]]; then
  fail "no bench/README.md"
else
  for file in "$root"/bench/*; do
    name=${file##*/}
    [[ "$name" == README.md ]] && continue
    grep -qF -e "bench/$name" -e "\`$name\`" "$bench_readme" || fail "bench/README.md does not name bench/$name"
  done
fi

if ((failures > 0)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "every check passed"
