#!/bin/sh
# The real corvane binary in an X server (run under xvfb-run): the window opens on the game, keys reach it
# (coin, start, steering, fire, pause and resume), a screenshot shows the emulated machine's picture, and
# the program ends with status 0 when the desktop asks it to quit.
set -u
bin=$1
probe=$2
out=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -n "$out" ] || out="$tmp/shot.png"
XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  SDL_VIDEODRIVER=x11 "$bin" --data-dir "$tmp/docs" > "$tmp/log" 2>&1 &
pid=$!
fail() {
  echo "$1"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  cat "$tmp/log"
  exit 1
}
win=$("$probe" wait 30) || fail "no window"
sleep 3
kill -0 "$pid" 2>/dev/null || fail "corvane ended early"
for k in Alt_L Alt_R Left Left Right Caps_Lock Up Caps_Lock; do
  "$probe" key "$win" "$k" || fail "cannot send $k"
done
sleep 1
"$probe" shot "$win" "$out" || fail "the screenshot does not show the machine's picture"
"$probe" key "$win" Return || fail "cannot pause"
sleep 1
"$probe" key "$win" Return || fail "cannot resume"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "corvane ended during play"
kill -TERM "$pid"
wait "$pid"
status=$?
echo "corvane exit status $status"
exit "$status"
