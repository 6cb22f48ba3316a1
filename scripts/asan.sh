#!/usr/bin/env bash
# Builds every unit suite (corvane_gtest) with AddressSanitizer and UBSan into the fuzz targets' build
# (build-fuzz/, clang, the same configuration as scripts/fuzz.sh, so the libraries are built once for both)
# and runs them through CTest as build/ does: one process per test, fuzz targets left to scripts/fuzz.sh.
# Arguments go to ctest (e.g. -R <suite>).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/sanitizer-build.sh"
# Listing the tests at build time runs each suite: no leak check there.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --parallel "$(nproc)" --target corvane_unit_tests
cd "$build"
# intercept_tls_get_addr=0: this runtime's record of the TLS blocks of libraries loaded later (Mesa, OpenAL)
# can hold bogus ranges, and the leak check then dies reading them ("Tracer caught signal 11"). Our own
# thread-local data lives in the program's static TLS, which is still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# Leaks inside the system's GL, font, sound and desktop-bus libraries are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
ctest --output-on-failure --parallel "$(nproc)" -LE '^fuzz$' "$@"
