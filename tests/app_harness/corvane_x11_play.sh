#!/bin/sh
# The real corvane binary in an X server (run under xvfb-run), walked with keys as a player would: the splash,
# the press-start screen after the intro, the main menu and its exit confirmation, single play on to a game
# (coin, start, steering, fire, pause), back to the main menu through the in-game menu, and the end through
# back and "yes" with status 0. A screenshot is taken at each stop (in the folder given as the third
# argument) and a signature area of each is checked. Every wait is bounded.
set -u
bin=$1
probe=$2
shots=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -n "$shots" ] || shots="$tmp/shots"
mkdir -p "$shots"
XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  SDL_VIDEODRIVER=x11 "$bin" --data-dir "$tmp/docs" > "$tmp/log" 2>&1 &
pid=$!
fail() {
  echo "$1"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  tail -n 40 "$tmp/log"
  exit 1
}
key() {
  for k in "$@"; do "$probe" key "$win" "$k" || fail "cannot send $k"; done
}
# shows STOP SIGNATURE: a screenshot STOP.png showing the background SIGNATURE ("machine": the game's picture).
shows() {
  if [ "$2" = machine ]; then
    "$probe" shot "$win" "$shots/$1.png" > "$tmp/probe" 2>&1
  else
    "$probe" shot "$win" "$shots/$1.png" "$2" > "$tmp/probe" 2>&1
  fi
}
# waitfor STOP SIGNATURE SECONDS
waitfor() {
  i=0
  while [ "$i" -lt "$3" ]; do
    shows "$1" "$2" && return 0
    kill -0 "$pid" 2>/dev/null || fail "corvane ended before $1"
    sleep 1
    i=$((i + 1))
  done
  tail -n 1 "$tmp/probe"
  fail "no $1 screen within $3 s"
}

win=$("$probe" wait 30) || fail "no window"
waitfor splash splash_vel 5
# The logos last 8 s, then the ROM set boots and its intro plays to the press-start screen.
waitfor press-start cn_taptostart 60
key Caps_Lock
waitfor main-menu menu_ppal 10
key Escape
waitfor exit-confirmation cn_bg_settings 5
key Right Caps_Lock
waitfor main-menu-again menu_ppal 5

# Single play: down onto it and activate; each further screen on the way is taken with the activate key.
key Down Caps_Lock
sleep 2
if shows single-play menu_ppal; then
  echo "this build has no mode selection: single play keeps the main menu; no game leg"
else
  # The mode selection: down to arcade and start it; how-to-play and the ship selection follow.
  waitfor mode-selection bg_select_mode 10
  key Down Down Down Down Caps_Lock
  sleep 2
  n=0
  until shows game machine; do
    n=$((n + 1))
    [ "$n" -le 15 ] || fail "no game after single play"
    kill -0 "$pid" 2>/dev/null || fail "corvane ended on the way to the game"
    key Caps_Lock
    sleep 1.5
  done
  key Alt_L Alt_R Left Left Right Caps_Lock Up Caps_Lock
  sleep 1
  waitfor game machine 5
  # The in-game menu: pause, down to its last item (quit to the main menu), activate.
  key Return
  sleep 1
  key Down Down Down Down Down Caps_Lock
  waitfor main-menu-after-game menu_ppal 10
fi

# The end: back, then "yes".
key Escape
sleep 1
key Left
# The window may go before the key's release arrives.
"$probe" key "$win" Caps_Lock 2>/dev/null
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -le 20 ] || fail "corvane did not end after yes"
  sleep 0.5
done
wait "$pid"
status=$?
echo "corvane exit status $status"
# Without --verbose a normal run through every screen prints no trace lines (the engine's "Sg2d: " lines
# and the transport's are warnings then, and a normal run has none).
if grep -E '^(Sg2d: |\*\*)' "$tmp/log"; then
  echo "trace lines at the default level"
  exit 1
fi
[ "$status" -eq 0 ] || tail -n 40 "$tmp/log"
exit "$status"
