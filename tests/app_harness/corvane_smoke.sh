#!/bin/sh
# Starts the real corvane binary, waits until its window is open and the main loop runs, then asks it to
# end as a desktop does (SIGTERM, which SDL turns into a quit event): it must end with status 0.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  "$bin" --verbose --data-dir "$tmp/docs" > "$tmp/log" 2>&1 &
pid=$!
i=0
while ! grep -q "WIDTH :" "$tmp/log" 2>/dev/null && [ $i -lt 200 ]; do
  sleep 0.1
  i=$((i + 1))
done
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "corvane ended early with status $?"
  cat "$tmp/log"
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
cat "$tmp/log"
grep -q "WIDTH :" "$tmp/log" || { echo "no window was opened"; exit 1; }
[ -d "$tmp/docs" ] || { echo "the Documents folder was not made"; exit 1; }
echo "corvane exit status $status"
exit "$status"
