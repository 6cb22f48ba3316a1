# Helpers of the bash tests that walk real corvane processes in one X server with keys alone and look at them
# through x11_probe. Sourced with the test's arguments: the program (bin), x11_probe (probe) and the folder for
# screenshots and the programs' output (shots; none: a temporary one). The processes go by a side's name
# (pid[SIDE], win[SIDE], log[SIDE]); every one still running is killed at the end.
# Every wait is bounded and waits on a condition.
# shellcheck shell=bash
set -u
bin=$1
probe=$2
shots=${3:-}
tmp=$(mktemp -d)
declare -A pid win log
cleanup() {
  for side in "${!pid[@]}"; do kill -KILL "${pid[$side]}" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
[ -n "$shots" ] || shots="$tmp/shots"
rm -rf "$shots"
mkdir -p "$shots"

fail() {
  echo "FAILED: $1"
  for side in "${!log[@]}"; do
    echo "---- the last lines of the $side's log"
    tail -n 30 "${log[$side]}"
  done
  echo "---- screenshots in $shots"
  exit 1
}

# launch SIDE X NAME HOME: a corvane process whose data and settings folders are in HOME, its output in the
# screenshots' folder as NAME.log; its window is awaited and put at X (side by side: the server keeps no
# pixels of a window's covered part for a screenshot).
launch() {
  local side=$1 x=$2 home=$4
  log[$side]="$shots/$3.log"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    SDL_VIDEODRIVER=x11 "$bin" --data-dir "$home/docs" > "${log[$side]}" 2>&1 &
  pid[$side]=$!
  win[$side]=$("$probe" wait 60 "${pid[$side]}") || fail "no window of the $side"
  "$probe" move "${win[$side]}" "$x" 0
}

# start SIDE X NAME [STORE-LINE]: as launch, in folders of its own ($tmp/NAME), its store holding the one line
# when given.
start() {
  local dir="$tmp/$3"
  mkdir -p "$dir/config/corvane"
  if [ $# -ge 4 ]; then
    printf 'corvane-user-defaults 1\n%s\nend\t1\n' "$4" > "$dir/config/corvane/UserDefault.txt"
  fi
  launch "$1" "$2" "$3" "$dir"
}

alive() { kill -0 "${pid[$1]}" 2>/dev/null; }

# key SIDE NAME...
key() {
  local side=$1
  shift
  for k in "$@"; do "$probe" key "${win[$side]}" "$k" || fail "cannot send $k to the $side"; done
}

# shows SIDE STOP CHECK...: a screenshot SIDE-STOP.png on which the checks hold (see x11_probe).
shows() {
  local side=$1 stop=$2
  shift 2
  "$probe" shot "${win[$side]}" "$shots/$side-$stop.png" "$@" > "$tmp/probe" 2>&1
}

# poll SIDE STOP SECONDS shows|goes CHECK...: until the checks hold on a screenshot (or no longer do);
# whole seconds.
poll() {
  local side=$1 stop=$2 seconds=$3 want=$4 i
  shift 4
  for ((i = 0; i < seconds * 4; i++)); do
    if shows "$side" "$stop" "$@"; then
      [ "$want" = shows ] && return 0
    else
      [ "$want" = goes ] && return 0
    fi
    alive "$side" || fail "the $side ended on the way to $stop"
    sleep 0.25
  done
  return 1
}

# waitfor SIDE STOP SECONDS CHECK...
waitfor() {
  local side=$1 stop=$2 seconds=$3
  shift 3
  poll "$side" "$stop" "$seconds" shows "$@" && return 0
  cat "$tmp/probe"
  fail "the $side showed no $stop within $seconds s"
}

# settle SIDE STOP SECONDS CHECK...: as waitfor, then until two screenshots in a row are the same: a screen
# that slides in takes keys only once it stands.
settle() {
  local side=$1 stop=$2 seconds=$3 i
  shift 3
  waitfor "$side" "$stop" "$seconds" "$@"
  for ((i = 0; i < 40; i++)); do
    mv "$shots/$side-$stop.png" "$tmp/last.png"
    sleep 0.25
    shows "$side" "$stop" "$@" || fail "the $side left $stop by itself"
    cmp -s "$tmp/last.png" "$shots/$side-$stop.png" && return 0
  done
  fail "the $side's $stop screen does not come to rest"
}

# press SIDE STOP TIMES SECONDS KEY CHECK...: the key, and again after SECONDS (up to TIMES presses) until
# the checks hold. A second press comes only when the first had time to show its effect: an early one could
# act on the next screen.
press() { presses shows "$@"; }
# leave SIDE STOP TIMES SECONDS KEY CHECK...: as press, until the checks no longer hold.
leave() { presses goes "$@"; }
presses() {
  local want=$1 side=$2 stop=$3 times=$4 seconds=$5 k=$6 i
  shift 6
  [ "$want" = goes ] && stop="$stop-leaving"
  for ((i = 0; i < times; i++)); do
    key "$side" "$k"
    poll "$side" "$stop" "$seconds" "$want" "$@" && return 0
  done
  cat "$tmp/probe"
  fail "the $side did not get to $stop ($want) after $times presses of $k"
}

# boot SIDE: the splash, the intro and the press-start screen on to the main menu.
boot() {
  waitfor "$1" splash 30 splash_vel
  # The logos last 8 s, then the ROM set boots and its intro plays to the press-start screen.
  waitfor "$1" press-start 120 cn_taptostart
  press "$1" main-menu 3 5 Caps_Lock menu_ppal
}

# skip_intro SIDE: the splash, then a key in the intro, which goes straight to the main menu.
skip_intro() {
  waitfor "$1" splash 30 splash_vel
  waitfor "$1" intro 60 machine
  press "$1" main-menu 3 5 Caps_Lock menu_ppal
}

# quit SIDE [STOP]: from the main menu, back and "yes"; the process must end with status 0. STOP names the
# confirmation's screenshot (exit-confirmation). The milliseconds from the "yes" to the end in `quit_ms`.
quit() {
  local side=$1 stop=${2:-exit-confirmation} i status yes
  key "$side" Escape
  settle "$side" "$stop" 10 cn_bg_settings
  key "$side" Left
  yes=$(date +%s%N)
  # The window may go before the key's release arrives.
  "$probe" key "${win[$side]}" Caps_Lock 2>/dev/null
  for ((i = 0; i < 40; i++)); do
    alive "$side" || break
    sleep 0.25
  done
  alive "$side" && fail "the $side did not end after yes"
  quit_ms=$((($(date +%s%N) - yes) / 1000000))
  wait "${pid[$side]}"
  status=$?
  unset "pid[$side]"
  echo "the $side's exit status $status, $quit_ms ms after yes"
  [ "$status" -eq 0 ] || fail "the $side ended with status $status"
}

# The programs print no trace lines without --verbose (neither the engine's nor the transport's).
no_trace_lines() {
  if grep -E '^(Sg2d: |\*\*)' "$shots"/*.log; then
    echo "trace lines at the default level"
    exit 1
  fi
}

# The settings store of a test that sets `store` to its path.
# stored KEY: "TYPE VALUE" of the key in the store, nothing when it has none.
stored() { awk -F'\t' -v k="$1" 'NR > 1 && $2 == k { print $1, $3 }' "$store" 2>/dev/null; }

# whole: the store holds its header, one "TYPE TAB KEY TAB VALUE" line a setting and the closing count of them;
# nothing after it.
whole() {
  awk -F'\t' 'NR == 1 { ok = $0 == "corvane-user-defaults 1"; next }
              closed { ok = 0; next }
              /^end\t/ { closed = 1; ok = ok && NF == 2 && $2 == n; next }
              { n++; ok = ok && NF == 3 && $1 ~ /^[bifds]$/ && $2 != "" }
              END { exit !(ok && closed) }' "$store"
}
