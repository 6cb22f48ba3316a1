#!/bin/bash
# The real corvane binary in an X server (run under xvfb-run), walked with keys as a player would: the splash,
# the press-start screen after the intro, the main menu and its exit confirmation, single play on to a game
# (coin, start, steering, fire, pause), back to the main menu through the in-game menu, and the end through
# back and "yes" with status 0. A screenshot is taken at each stop (in the folder given as the third
# argument) and a signature area of each is checked.
# Every wait is bounded and waits on a condition: a key goes only to a screen that has come to rest.
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
. "$(dirname "$0")/x11_session.sh" "$@"

start main 0 main
boot main

# The exit confirmation, and "no": back on the main menu.
settle main main-menu 15 menu_ppal
key main Escape
settle main exit-confirmation 10 cn_bg_settings
key main Right Caps_Lock
settle main main-menu-again 10 menu_ppal

# Single play: down onto it and activate; the mode selection, down to arcade and activate; the demo of how to
# play (any button skips it), the ships, and the game.
key main Down
press main mode-selection 3 5 Caps_Lock bg_select_mode
settle main mode-selection 10 bg_select_mode
key main Down Down Down Down
leave main mode-selection 3 5 Caps_Lock bg_select_mode
for ((i = 0; i < 120; i++)); do
  shows main ships bg_player_select && break
  if shows main how-to-play machine; then
    leave main how-to-play 3 5 Caps_Lock machine
  fi
  alive main || fail "the main ended on the way to the ships"
  sleep 0.25
done
waitfor main ships 60 bg_player_select
leave main ships 3 8 Caps_Lock bg_player_select
waitfor main game 30 machine
# A coin and start, steering and fire.
key main Alt_L Alt_R Left Left Right Caps_Lock Up Caps_Lock
waitfor main playing 10 machine

# The in-game menu: pause, down to its last item (quit to the main menu), activate.
key main Return
settle main paused 15 cn_bg_settings
key main Down Down Down Down Down Caps_Lock
settle main main-menu-after-game 15 menu_ppal

# The end: back, then "yes". Without --verbose a normal run through every screen prints no trace lines (the
# engine's "Sg2d: " lines and the transport's are warnings then, and a normal run has none).
quit main
no_trace_lines
echo "the walk through every screen ended in order"
