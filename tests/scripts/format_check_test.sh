#!/usr/bin/env bash
# scripts/format --check in a scratch repository: it names a misformatted file and fails,
# leaves a table between the off/on marks alone, passes once scripts/format has run, and
# refuses a tree with no sources instead of passing on nothing.
#   format_check_test.sh SOURCE_DIR
set -euo pipefail
src=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$dir/empty/scripts" "$dir/tree/scripts" "$dir/tree/src"
for t in empty tree; do
  cp "$src/.clang-format" "$dir/$t/"; cp "$src/scripts/format" "$dir/$t/scripts/"
  git -C "$dir/$t" init -q
done

out=$("$dir/empty/scripts/format" --check 2>&1) && fail "a tree with no sources passed: $out"
[[ $out == *"tracks no C/C++ sources"* ]] || fail "no sources: $out"

cd "$dir/tree"
printf 'int twice(int x)\n{\n    int y = 2 * x;\n    return y;\n}\n' > src/good.cpp
printf 'int  twice(int x) {\n  int y=2*x;\n  return y;\n}\n' > src/bad.cpp
table=$'// clang-format off\nconst int table[] = {\n    1,   2,\n    300, 4,\n};\n// clang-format on\n'
printf '%s' "$table" > src/table.h
git add .

set +e; out=$(scripts/format --check 2>&1); code=$?; set -e
[ $code -eq 1 ] || fail "exit $code on a misformatted file: $out"
[[ $out == *"not formatted: src/bad.cpp"* ]] || fail "bad.cpp not named: $out"
[[ $out != *good.cpp* && $out != *table.h* ]] || fail "a formatted file named: $out"
[[ $out == *"1 of 3 files are not formatted"* ]] || fail "count: $out"
cmp -s src/bad.cpp <(printf 'int  twice(int x) {\n  int y=2*x;\n  return y;\n}\n') || fail "--check changed bad.cpp"

scripts/format
cmp -s src/bad.cpp src/good.cpp || fail "scripts/format left bad.cpp as: $(cat src/bad.cpp)"
[ "$(cat src/table.h)" = "${table%$'\n'}" ] || fail "the marked table was re-laid: $(cat src/table.h)"
out=$(scripts/format --check 2>&1) || fail "check after formatting: $out"
[[ $out == "format: all 3 files formatted" ]] || fail "after formatting: $out"
echo "format check: names a misformatted file, keeps a marked table, passes after scripts/format"
