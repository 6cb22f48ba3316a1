#!/usr/bin/env bash
# Builds every libFuzzer target with clang, AddressSanitizer and UBSan into build-fuzz/, and runs each for a
# bounded time over its seeds (CTest label "fuzz"). CORVANE_FUZZ_SECONDS overrides the time per target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/sanitizer-build.sh"
cmake --build "$build" --parallel "$(nproc)" --target corvane_fuzzers
cd "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
ctest --output-on-failure --parallel "$(nproc)" -L fuzz "$@"
