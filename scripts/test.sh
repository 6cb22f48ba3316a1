#!/usr/bin/env bash
# Sets up, builds and runs every test, then the fuzz targets (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "${CORVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "$(nproc)" "$@"
# Then every parser of outside input under libFuzzer with the sanitizers.
"$root/scripts/fuzz.sh"
