#!/bin/bash
# A real corvane process in an X server (run under xvfb-run) while another program holds the locks of its
# shared files, the settings store and game_service.txt (damaged: the start wants to mend it), from before
# its start, walked with keys alone:
#  - it reaches the main menu within 1.2 times the time it takes without the holders (the medians of three
#    starts each, one start at a time, the two kinds taking turns), and writes neither file;
#  - a volume press shows on the button within 0.3 s;
#  - its threads and open descriptors are as many after 20 volume presses as after one;
#  - the store is left as it was while its lock is held, and holds the last volume once the holder lets go;
#  - with the lock held again, one more press and a quit by keys: the program ends with status 0 within 3 s
#    more than an end without the holders takes, its terminal names the store, the volume not saved and the
#    lock (and game_service.txt and its lock), and the store keeps the earlier value.
# Screenshots of every stop and the programs' output go to the folder given as the third argument.
# Every wait is bounded and waits on a condition.
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
. "$(dirname "$0")/x11_session.sh" "$@"

free="$tmp/free"
held="$tmp/held"
store="$held/config/corvane/UserDefault.txt"
service="$held/docs/game_service.txt"
mkdir -p "$free/config/corvane" "$free/docs" "$held/config/corvane" "$held/docs"
# The store as the user left it, the loudest sound: presses step it 5 -> 0 (off) -> 1 -> ... -> 5 -> 0.
initial="$tmp/initial"
printf 'corvane-user-defaults 1\ni\tlanguage\t1\ni\tvolume\t5\nend\t2\n' > "$initial"
# A game service file with a line that does not read: every start wants to mend it at once.
damaged="$tmp/damaged"
printf 'corvane-game-service 1\nscore * 48200\nscore xyz\nscore LB_HARD 9100\n' > "$damaged"

# The holders, by name: flock and the sleep it runs, which shares its lock.
declare -A holder
let_go() {
  local p
  for p in $(ps -o pid= --ppid "${holder[$1]}") "${holder[$1]}"; do kill -KILL "$p" 2>/dev/null; done
  wait "${holder[$1]}" 2>/dev/null
  unset "holder[$1]"
}
let_go_all() {
  local h
  for h in "${!holder[@]}"; do let_go "$h"; done
}
trap 'let_go_all; cleanup' EXIT

# hold NAME FILE: another program takes FILE (a lock file) and keeps it until let_go NAME. The holder says when
# it has the lock: a lock found busy may be the program's own, still held for the end of a save.
hold() {
  local i taken="$tmp/taken-$1"
  rm -f "$taken"
  flock "$2" sh -c ': > "$1"; exec sleep 600' holder "$taken" &
  holder[$1]=$!
  for ((i = 0; i < 40; i++)); do
    [ -e "$taken" ] && return 0
    sleep 0.25
  done
  fail "the $1 holder did not take $2"
}

# fresh HOME: the saved files as before a first start but for the user's store and the damaged game service
# file; lock files stay.
fresh() {
  find "$1" -type f ! -name '*.lock' -delete
  cp "$initial" "$1/config/corvane/UserDefault.txt"
  cp "$damaged" "$1/docs/game_service.txt"
}

# Neither file written, and no copy kept of the damaged one, while their locks are held.
untouched() {
  cmp -s "$initial" "$store" || fail "the store was written while its lock was held"
  untouched_service
}
untouched_service() {
  cmp -s "$damaged" "$service" || fail "game_service.txt was written while its lock was held"
  [ -e "$service.corrupt" ] && fail "a copy of game_service.txt was kept while its lock was held"
  return 0
}

# unsaved FILE [NAME]: the lines of the main's log that say FILE was not saved because another program
# holds its lock (and, with NAME, name NAME among the changes), counted.
unsaved() {
  awk -v head="Sg2d: $1: not saved" -v tail=" (another program holds the lock $1.lock)" -v name="${2:-}" '
    index($0, head) == 1 && substr($0, length($0) - length(tail) + 1) == tail {
      if (name == "") { print; next }
      list = substr($0, length(head) + 1, length($0) - length(head) - length(tail))
      if (substr(list, 1, 2) != ": ") next
      n = split(substr(list, 3), names, ", ")
      for (i = 1; i <= n; i++) if (names[i] == name) print
    }' "${log[main]}" | wc -l
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# terminate SIDE: SIGTERM, as at a log-out; the side must end with status 0 within 10 s.
terminate() {
  local i status t0
  t0=$(now_ms)
  kill -TERM "${pid[$1]}"
  for ((i = 0; i < 40; i++)); do
    alive "$1" || break
    sleep 0.25
  done
  alive "$1" && fail "the $1 did not end within 10 s of SIGTERM"
  ended=$(($(now_ms) - t0))
  echo "the $1 ended $ended ms after SIGTERM"
  wait "${pid[$1]}"
  status=$?
  unset "pid[$1]"
  [ "$status" -eq 0 ] || fail "the $1 ended with status $status"
}

# to_main_menu SIDE HOME: a start in HOME through the splash and the intro, skipped by a key, to the main
# menu; its time in milliseconds in `took`.
to_main_menu() {
  local t0
  t0=$(now_ms)
  launch "$1" 0 "$1" "$2"
  skip_intro "$1"
  took=$(($(now_ms) - t0))
  echo "the $1 reached its main menu in $took ms"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# Where the flat buttons stand, as fractions of the window (see corvane_x11_shared_store.sh): colour 12 is the
# main menu's settings button focused; 35 a button of the settings screens, 36 the one focused. The volume
# button's face, its label included, is the rectangle a press changes.
main_menu_settings=+12@0.755,0.16
settings_volume=@0.38,0.17
settings_reset=@0.38,0.64
volume_face=0.36,0.13,0.64,0.21
settings=(cn_bg_settings "+35$settings_reset")

# volume SIDE: one press of the focused volume button, awaited on screen; its latency in ms in `latency`.
volume() {
  latency=$("$probe" change "${win[$1]}" Caps_Lock 5 "$volume_face") || fail "the $1's volume button did not change: $latency"
  ((presses++))
  alive "$1" || fail "the $1 ended after a volume press"
}

# counts SIDE: "THREADS DESCRIPTORS" of the process in `count`, once they stay put for two seconds (eight
# samples): a retry of the busy lock comes at least every second by then.
counts() {
  local p=${pid[$1]} last="" now same=0 i
  for ((i = 0; i < 60; i++)); do
    now="$(find "/proc/$p/task" -mindepth 1 -maxdepth 1 | wc -l) $(find "/proc/$p/fd" -mindepth 1 -maxdepth 1 | wc -l)"
    if [ "$now" = "$last" ]; then ((same++)); else same=0; fi
    last=$now
    if [ "$same" -ge 8 ]; then
      count=$now
      return 0
    fi
    sleep 0.25
  done
  fail "the $1's threads and descriptors do not settle (last $now)"
}

# Both locks are held before any start, the whole run long.
hold store "$store.lock"
hold service "$service.lock"

# 1. Starts with and without the holders, taking turns; the copy with them starts first, when the caches
# are coldest.
with=() without=() free_ends=()
for n in 1 2 3; do
  fresh "$held"
  to_main_menu "held-$n" "$held"
  with+=("$took")
  terminate "held-$n"
  untouched
  fresh "$free"
  to_main_menu "free-$n" "$free"
  without+=("$took")
  terminate "free-$n"
  free_ends+=("$ended")
  # Without its holder the start mends the game service file: with it, that write waits.
  cmp -s "$damaged" "$free/docs/game_service.txt" && fail "the free-$n left game_service.txt unmended"
done
m_with=$(median "${with[@]}")
m_without=$(median "${without[@]}")
echo "to the main menu with the holders: ${with[*]} ms (median $m_with); without: ${without[*]} ms (median $m_without)"
((m_with * 10 <= m_without * 12)) || fail "the start with the locks held takes over 1.2 times as long"

# 2. The settings screen, the volume button focused; the first press shows at once.
fresh "$held"
launch main 0 main "$held"
skip_intro main
settle main main-menu 15 menu_ppal
key main Right
waitfor main settings-focused 5 menu_ppal "$main_menu_settings"
press main settings 3 5 Caps_Lock "${settings[@]}"
settle main settings 10 "${settings[@]}"
key main Down
settle main volume-focused 10 "${settings[@]}" "+36$settings_volume"
presses=0
volume main
echo "the first volume press showed after $latency ms"
((latency <= 300)) || fail "the volume press took $latency ms to show"
settle main volume-0 10 "${settings[@]}" "+36$settings_volume"

# 3. As many threads and descriptors after twenty changes as after one.
counts main
after_one=$count
latencies=("$latency")
while ((presses < 20)); do
  volume main
  latencies+=("$latency")
done
settle main volume-20 10 "${settings[@]}" "+36$settings_volume"
counts main
echo "threads and descriptors after one change: $after_one; after $presses: $count"
echo "the presses showed after ${latencies[*]} ms (median $(median "${latencies[@]}"))"
[ "$count" = "$after_one" ] || fail "the threads or descriptors grew with the changes"
for l in "${latencies[@]}"; do ((l <= 300)) || fail "a volume press took $l ms to show"; done

# 4. Nothing written under the holder; said once that it waits; every change lands once it lets go.
untouched
waits=$(grep -c "^Sg2d: $store: another program holds the lock $store.lock; " "${log[main]}")
[ "$waits" -eq 1 ] || fail "the busy lock was told $waits times, not once"
let_go store
volume_now=$(((5 + presses) % 6))
for ((i = 0; i < 40; i++)); do
  [ "$(stored volume)" = "i $volume_now" ] && break
  alive main || fail "the main ended before its changes were saved"
  sleep 0.25
done
cp "$store" "$shots/UserDefault-released.txt"
[ "$(stored volume)" = "i $volume_now" ] ||
  fail "the store holds volume \"$(stored volume)\", not \"i $volume_now\", 10 s after the holder let go"
whole || fail "the store does not read whole"
[ "$(stored language)" = "i 1" ] || fail "the language changed: $(stored language)"

# 5. Held again: one more press, back and quit; the end names what was not saved.
hold store "$store.lock"
volume main
settle main volume-last 10 "${settings[@]}" "+36$settings_volume"
press main main-menu-after 3 5 Return menu_ppal
settle main main-menu-after 10 menu_ppal
quit main
# The end waits at most 2 s for the held lock, on top of what an end takes anyway (seconds in a sanitized
# build); a second more for the machine's load, and never under 4 s.
quit_limit=$(($(median "${free_ends[@]}") + 3000))
((quit_limit >= 4000)) || quit_limit=4000
((quit_ms <= quit_limit)) || fail "the main took $quit_ms ms to end after yes (limit $quit_limit ms)"
cp "$store" "$shots/UserDefault.txt"
echo "---- what the main could not save"
grep "not saved" "${log[main]}"
# One line for the store, whose list (leaving the settings changes more than the volume) names the volume;
# one for the game service file, still to be mended.
n=$(unsaved "$store" volume)
[ "$n" -eq 1 ] || fail "the terminal names the volume not saved and the store's held lock $n times, not once"
n=$(unsaved "$service")
[ "$n" -eq 1 ] || fail "the terminal names game_service.txt not saved and its held lock $n times, not once"
untouched_service
[ "$(stored volume)" = "i $volume_now" ] || fail "the store lost the volume saved before: \"$(stored volume)\""
whole || fail "the store does not read whole after the end"
# Nothing beside it but its lock file: a busy lock leaves no temporary file behind.
for f in "${store%/*}"/* "${store%/*}"/.[!.]*; do
  [ -e "$f" ] || continue
  case ${f##*/} in
    UserDefault.txt | UserDefault.txt.lock) ;;
    *) fail "the store's folder holds ${f##*/}" ;;
  esac
done
echo "the program kept up with its locks held"
