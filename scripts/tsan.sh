#!/usr/bin/env bash
# Builds the suites marked THREADS (corvane_gtest) with ThreadSanitizer into build-tsan/ and runs each.
# Mesa's software rasteriser runs threads of its own: its reports are suppressed. Linked with lld; the benchmark
# programs are left to the Release build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_TSAN_BUILD_DIR:-$root/build-tsan}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -g1: line tables and inlined frames, all a report's stacks need; the full debug information only costs compile
# and link time here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  "-DCMAKE_C_FLAGS=-fsanitize=thread -g1" "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g1" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -fuse-ld=lld" -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
  -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target corvane_threaded_tests
# Tests fork copies of the program whose file keeper starts its own thread in the child, as the program's fork
# handlers allow: the sanitizer's refusal of that is turned off.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$root/tests/tsan.supp}"
status=0
while IFS= read -r suite; do
  [ -n "$suite" ] || continue
  echo "tsan: $(basename "$suite")"
  (cd "$(dirname "$suite")" && "$suite" --gtest_brief=1 "$@") || status=1
done < "$build/threaded-tests.txt"
exit $status
