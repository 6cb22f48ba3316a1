#!/usr/bin/env bash
# Builds every unit suite (corvane_gtest) with AddressSanitizer and UBSan into the fuzz targets' build
# (build-fuzz/, clang, the same configuration as scripts/fuzz.sh, so the libraries are built once for both)
# and runs each suite. Arguments go to every suite (e.g. --gtest_filter=...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/sanitizer-build.sh"
# The suites' listing at build time runs them too: no leak check there.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --parallel "$(nproc)" --target corvane_unit_tests

# Suites left out, and why:
#   (none at present)
skip=()

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# Leaks inside the system's GL, font and sound libraries are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
logs="$build/asan-logs"
rm -rf "$logs"
mkdir -p "$logs"
suites=()
while IFS= read -r suite; do
  [ -n "$suite" ] || continue
  name="$(basename "$suite")"
  for s in "${skip[@]}"; do [ "$s" = "$name" ] && continue 2; done
  suites+=("$suite")
done < "$build/unit-tests.txt"
run_one() {
  local suite=$1 logs=$2
  shift 2
  local name
  name="$(basename "$suite")"
  if (cd "$(dirname "$suite")" && CI="${CI:-}" "$suite" --gtest_brief=1 "$@") >"$logs/$name.log" 2>&1; then
    echo "asan: $name passed"
  else
    echo "asan: $name FAILED"
    touch "$logs/$name.failed"
  fi
}
export -f run_one
printf '%s\n' "${suites[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$@"
status=0
for f in "$logs"/*.failed; do
  [ -e "$f" ] || continue
  name="$(basename "$f" .failed)"
  echo "---- $name"
  tail -n 60 "$logs/$name.log"
  status=1
done
exit $status
