#!/usr/bin/env bash
# Sets up, builds and runs corvane. Until the windowed application exists this runs the headless
# machine runner on the stand-in ROM set; arguments are passed to it (see `vexa-run --help`).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
runner="$build/tools/vexa-run/vexa-run"
if [ -x "$runner" ]; then
  if [ $# -eq 0 ]; then
    mkdir -p "$build/run"
    set -- --frames 600 --png-last "$build/run/last-frame.png" --checksum
    echo "run: 600 frames of the stand-in set; last frame -> $build/run/last-frame.png"
  fi
  exec "$runner" "$@"
fi
# No runner yet: run the benchmarks that exist.
found=0
for b in "$build"/bench/*/*bench*; do
  [ -x "$b" ] || continue
  found=1
  "$b" --benchmark_min_time=0.2
done
[ $found -eq 1 ] || { echo "run: nothing to run yet" >&2; exit 1; }
