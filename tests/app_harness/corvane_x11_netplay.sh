#!/bin/bash
# Two real corvane processes in one X server (run under xvfb-run, 1920 pixels wide), walked with keys alone:
# one hosts a two-player match, the other joins it over IPv6 ([::1]:PORT); both play; the guest is killed
# with SIGKILL; the host leaves "the connection was lost" with Escape and is back on the main menu with no
# socket left open. Then a new guest joins over IPv4 (127.0.0.1:PORT), both play, the guest pauses, and the
# host leaves the wait dialog by Escape: back on the main menu at once, told of no lost connection, with no
# socket left open. Last the host plays alone, loses the keyboard focus, and its game pauses; it ends with
# status 0.
# The host takes any free port (its store says 0) and the test reads it from the host's own listening socket,
# so parallel runs never meet. Screenshots of every stop and the programs' output go to the folder given as
# the third argument.
# Every wait is bounded and waits on a condition.
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
. "$(dirname "$0")/x11_session.sh" "$@"

# The inet sockets of a process, one a line: "tcp 0A 1F90" (table, state, local port in hex).
sockets() {
  local inodes
  inodes=" $(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p' | tr '\n' ' ') "
  for table in tcp tcp6 udp udp6; do
    awk -v t="$table" -v list="$inodes" \
      'NR > 1 && index(list, " " $10 " ") { split($2, a, ":"); print t, $4, a[2] }' "/proc/$1/net/$table"
  done
}

# The port the host listens on for a join (TCP, state 0A).
listening_port() {
  local hex
  hex=$(sockets "${pid[host]}" | awk '$2 == "0A" { print $3; exit }')
  [ -n "$hex" ] && echo $((16#$hex))
}

refused() { ! bash -c "exec 3<>/dev/tcp/$1/$2" 2>/dev/null; }

# to_match_maker SIDE LEG: the main menu, down to two-player play, open it; down to matching, start it.
to_match_maker() {
  settle "$1" "$2-main-menu" 15 menu_ppal
  key "$1" Down Down
  press "$1" "$2-lobby" 3 5 Caps_Lock cn_menu_multiplayer
  settle "$1" "$2-lobby" 10 cn_menu_multiplayer
  key "$1" Down
  press "$1" "$2-match-maker" 3 5 Caps_Lock +203
  settle "$1" "$2-match-maker" 10 +203
}

# match LEG ADDRESS END: the host hosts, a new guest joins at ADDRESS (PORT in it stands for the host's port),
# both play, and the match ends as END says: "lost", the guest is killed and the host leaves the lost
# connection's dialog with Escape alone; "left", the guest pauses and the host leaves the wait dialog with
# Escape alone. The host is back on the main menu with no socket left.
match() {
  local leg=$1 address=$2 end=$3 port="" i after
  to_match_maker host "$leg"
  # Host is the first button, focused.
  key host Caps_Lock
  for ((i = 0; i < 40; i++)); do
    port=$(listening_port) && break
    sleep 0.25
  done
  [ -n "$port" ] || fail "the host listens on no port after Host ($leg)"
  shows host "$leg-hosting" +203 || fail "the host left the match maker while it waits ($leg)"
  echo "$leg: the host listens on port $port"

  start guest 960 "guest-$leg"
  boot guest
  to_match_maker guest "$leg"
  # From Host right to Join, up to the address field, which opens the edit box; Return joins.
  key guest Right Up Caps_Lock
  "$probe" type "${win[guest]}" "${address/PORT/$port}" || fail "cannot type into the guest"
  shows guest "$leg-address" +203 || fail "the guest's match maker went while typing ($leg)"
  key guest Return

  # Player 1 (the host) goes through the mode selection (down arms arcade, activate opens the ships),
  # player 2 straight to the ship selection.
  settle host "$leg-mode-selection" 30 bg_select_mode
  key host Down
  press host "$leg-ships" 3 5 Caps_Lock bg_player_select
  waitfor guest "$leg-ships" 60 bg_player_select
  # Each starts once; the first to start waits behind the wait dialog for the other.
  leave host "$leg-ships" 3 8 Caps_Lock bg_player_select
  leave guest "$leg-ships" 3 8 Caps_Lock bg_player_select
  waitfor host "$leg-game" 30 machine
  waitfor guest "$leg-game" 30 machine

  # Both play: the machine's picture on both, and it moves.
  for ((i = 0; i < 10; i++)); do
    key host Left Caps_Lock
    key guest Right Caps_Lock
    shows host "$leg-playing" machine && shows guest "$leg-playing" machine || continue
    ! cmp -s "$shots/host-$leg-game.png" "$shots/host-$leg-playing.png" &&
      ! cmp -s "$shots/guest-$leg-game.png" "$shots/guest-$leg-playing.png" && break
  done
  [ "$i" -lt 10 ] || fail "the two games do not both show and move ($leg)"

  if [ "$end" = lost ]; then
    kill -KILL "${pid[guest]}"
    wait "${pid[guest]}" 2>/dev/null
    unset "pid[guest]"
    # The dialog: its panel over the paused game, and still (the wait dialog's spinner would turn).
    settle host "$leg-connection-lost" 30 +200
  else
    key guest Return
    waitfor host "$leg-waiting" 30 +200
  fi
  # A dialog takes no answer in its first moments.
  sleep 1.5
  key host Escape
  waitfor host "$leg-back-on-main-menu" 15 menu_ppal
  if [ "$end" = left ]; then
    # Nothing to answer there: the host chose to leave.
    ! shows host "$leg-main-menu-bare" +200 || fail "the host that left is told the connection was lost ($leg)"
    kill -KILL "${pid[guest]}"
    wait "${pid[guest]}" 2>/dev/null
    unset "pid[guest]"
  fi

  for ((i = 0; i < 40; i++)); do
    after=$(sockets "${pid[host]}")
    [ -z "$after" ] && break
    sleep 0.25
  done
  [ -z "$after" ] || fail "the host keeps sockets after the match ($leg): $after"
  refused 127.0.0.1 "$port" || fail "the old port $port still takes a connection on 127.0.0.1 ($leg)"
  refused ::1 "$port" || fail "the old port $port still takes a connection on ::1 ($leg)"
  echo "$leg: the host is back on the main menu with no socket open"
}

start host 0 host $'i\tnetplayHostPort\t0'
boot host
match ipv6 '[::1]:PORT' lost
match ipv4 '127.0.0.1:PORT' left

# Single play: down onto it and activate; the mode selection, down to arcade and activate; the demo of how to
# play (any button skips it), the ships, and the game, where a coin and start begin play.
settle host single-main-menu 15 menu_ppal
key host Down
press host single-mode-selection 3 5 Caps_Lock bg_select_mode
settle host single-mode-selection 10 bg_select_mode
key host Down Down Down Down
leave host single-mode-selection 3 5 Caps_Lock bg_select_mode
for ((i = 0; i < 120; i++)); do
  shows host single-ships bg_player_select && break
  if shows host single-how-to-play machine; then
    leave host single-how-to-play 3 5 Caps_Lock machine
  fi
  alive host || fail "the host ended on the way to the ships"
  sleep 0.25
done
waitfor host single-ships 60 bg_player_select
leave host single-ships 3 8 Caps_Lock bg_player_select
waitfor host single-game 30 machine
key host Alt_L Alt_R
for ((i = 0; i < 10; i++)); do
  key host Left Caps_Lock
  shows host single-playing machine &&
    ! cmp -s "$shots/host-single-game.png" "$shots/host-single-playing.png" && break
done
[ "$i" -lt 10 ] || fail "the single-player game does not move"

# The focus goes: the picture stops and stays still.
"$probe" focus none
settle host single-unfocused 10 machine
sleep 1
mv "$shots/host-single-unfocused.png" "$tmp/last.png"
shows host single-unfocused machine && cmp -s "$tmp/last.png" "$shots/host-single-unfocused.png" ||
  fail "the game's picture moved without the focus"
# The focus comes back: the game waits paused in its menu; its last item quits to the main menu.
"$probe" focus "${win[host]}"
settle host single-paused 15 cn_bg_settings
key host Down Down Down Down Down Caps_Lock
settle host single-back-on-main-menu 15 menu_ppal

# The end: back, then "yes".
quit host
no_trace_lines
