#!/usr/bin/env bash
# Rewrites the PNG goldens in tests/data/e2e from goldens.txt with the built vexa-run.
# Usage: tests/e2e/regenerate_goldens.sh [BUILD_DIR]   (default: build)
# Look at every rewritten picture before committing it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runner="$build/tools/vexa-run/vexa-run"
data="$root/tests/data/e2e"
[ -x "$runner" ] || { echo "regenerate_goldens: no $runner (build it first)" >&2; exit 1; }
grep -v '^#' "$data/goldens.txt" | while read -r name frames input; do
  [ -n "$name" ] || continue
  args=(--frames "$frames" --png-last "$data/$name.png")
  [ "$input" = "-" ] || args+=(--input "$data/$input")
  "$runner" "${args[@]}"
  echo "wrote $data/$name.png"
done
