#!/usr/bin/env bash
# Sets up, builds and runs corvane: the game in a window, on the stand-in ROM set unless --roms names a
# folder of ROM files. Arguments go to corvane (see `corvane --help`). The headless machine runner stays
# available as build/tools/vexa-run/vexa-run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$build/app/corvane" "$@"
