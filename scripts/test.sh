#!/usr/bin/env bash
# Sets up, builds and runs every test, then the ThreadSanitizer suites (scripts/tsan.sh), every test again
# under AddressSanitizer and UBSan (scripts/asan.sh) and the fuzz targets (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "${CORVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "$(nproc)" "$@"
# Then the concurrent suites under ThreadSanitizer, every test under the address and undefined-behaviour
# sanitizers, and every parser of outside input under libFuzzer with the same sanitizers (the last two share
# build-fuzz/, so its libraries are compiled once).
"$root/scripts/tsan.sh"
"$root/scripts/asan.sh"
"$root/scripts/fuzz.sh"
