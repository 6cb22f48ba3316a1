#!/bin/bash
# Two real corvane processes in one X server (run under xvfb-run, 1920 pixels wide) share one settings store
# (the same XDG_CONFIG_HOME), as two copies on one machine do, and each changes a different setting through
# its own menus with keys alone: both start and read the store, A turns the sound off in the settings, then
# B chooses French on the language screen, then A quits, then B quits. The store must hold both changes and
# read whole. Copies that wrote their whole store at every change and at their end would leave only the last
# writer's: B's French, without A's sound off.
# Screenshots of every stop and the programs' output go to the folder given as the third argument.
# Every wait is bounded and waits on a condition.
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
. "$(dirname "$0")/x11_session.sh" "$@"

home="$tmp/home"
store="$home/config/corvane/UserDefault.txt"
mkdir -p "$home/config/corvane"
# The store as a user left it: the loudest sound (one press of the volume button turns it off) and English.
printf 'corvane-user-defaults 1\ni\tlanguage\t1\ni\tvolume\t5\nend\t2\n' > "$store"

# holds SIDE KEY "TYPE VALUE" SECONDS: until the store says so, while the side runs.
holds() {
  local i
  for ((i = 0; i < $4 * 4; i++)); do
    [ "$(stored "$2")" = "$3" ] && return 0
    alive "$1" || fail "the $1 ended before the store held $2 = $3"
    sleep 0.25
  done
  fail "the store does not hold $2 = $3 within $4 s after the $1's change (it holds \"$(stored "$2")\")"
}

# Where the flat buttons stand, as fractions of the window (the x11_probe checks "+N@X,Y"): colour 12 is the
# main menu's settings button focused; 35 a button of the settings screens, 36 the one focused.
main_menu_settings=+12@0.755,0.16
settings_volume=@0.38,0.17
settings_language=@0.38,0.4
settings_reset=@0.38,0.64
language_french=@0.38,0.344
language_more=@0.38,0.565
# The settings screen has its reset button low down; the language screen, on the same panel, none there.
settings=(cn_bg_settings "+35$settings_reset")
language=(cn_bg_settings "+35$language_more" "!+35$settings_reset")

# to_settings SIDE: from the main menu right onto the settings button and open it.
to_settings() {
  settle "$1" main-menu 15 menu_ppal
  key "$1" Right
  waitfor "$1" settings-focused 5 menu_ppal "$main_menu_settings"
  press "$1" settings 3 5 Caps_Lock "${settings[@]}"
  settle "$1" settings 10 "${settings[@]}"
}

# A copy runs only while its window has the keyboard focus, which a new window takes: one boots, then the
# other. Both then hold the store as they read it at their start.
launch a 0 a "$home"
skip_intro a
launch b 960 b "$home"
skip_intro b

# A: the volume button is the first; nothing is focused until a key moves, and a press steps 5 -> off.
to_settings a
key a Down
settle a volume-focused 10 "${settings[@]}" "+36$settings_volume"
key a Caps_Lock
holds a volume "i 0" 10
settle a volume-off 10 "${settings[@]}" "+36$settings_volume"
cmp -s "$shots/a-volume-focused.png" "$shots/a-volume-off.png" && fail "the a's volume button still reads the same"
press a main-menu-after 3 5 Return menu_ppal
settle a main-menu-after 10 menu_ppal
[ "$(stored language)" = "i 1" ] || fail "the a's visit to the settings changed the language: $(stored language)"

# B: down to the language button (the third) and open it; the second language there is French.
to_settings b
# Its settings screen shows the sound as the store holds it now, off, not as it was when b started.
cmp -s "$shots/a-settings.png" "$shots/b-settings.png" && fail "the b's settings screen shows the sound as it was"
key b Down Down Down
settle b language-focused 10 "${settings[@]}" "+36$settings_language"
press b language 3 5 Caps_Lock "${language[@]}"
settle b language 10 "${language[@]}"
key b Down Down
settle b french-focused 10 "${language[@]}" "+36$language_french"
key b Caps_Lock
holds b language "i 2" 10
settle b french 10 "${language[@]}"
press b settings-after 3 5 Return "${settings[@]}"
settle b settings-after 10 "${settings[@]}"
press b main-menu-after 3 5 Return menu_ppal
settle b main-menu-after 10 menu_ppal
# The menu now reads in French.
cmp -s "$shots/b-main-menu.png" "$shots/b-main-menu-after.png" && fail "the b's main menu did not change its language"

quit a
quit b

cp "$store" "$shots/UserDefault.txt"
echo "---- the store after both"
cat "$store"
whole || fail "the store does not read whole"
# Nothing beside it but its lock file: no temporary file left, no damaged store kept aside.
for f in "${store%/*}"/* "${store%/*}"/.[!.]*; do
  [ -e "$f" ] || continue
  case ${f##*/} in
    UserDefault.txt | UserDefault.txt.lock) ;;
    *) fail "the store's folder holds ${f##*/}" ;;
  esac
done
[ "$(stored volume)" = "i 0" ] || fail "the a's sound off is lost: volume is \"$(stored volume)\""
[ "$(stored language)" = "i 2" ] || fail "the b's French is lost: language is \"$(stored language)\""
grep -H SGUserDefault "$shots"/*.log && fail "a copy warned about the store"
no_trace_lines
echo "the store holds both copies' changes"
