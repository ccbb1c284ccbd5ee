#!/usr/bin/env bash
# An idle workbench does no work: with a DWI, a tensor image and a tractogram
# open, it may use at most 2 % of one core over 10 s, and it writes no line
# per render (a render loop or a per-render log message shows in both).
# Usage: idle-workbench.sh <VornWorkbench> <file>...
# Exit: 0 idle, 1 busy or failed, 77 skipped (no display).
# It runs on an X server of its own where it can: on a display shared with
# other tests, their windows opening and closing over the workbench expose it,
# and the redraws that follow are work that an idle workbench with nobody at
# the screen never does (they cost up to 0.15 s of CPU time in 10 s).
set -u
if [ -z "${VORN_IDLE_OWN_DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  VORN_IDLE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$@"
fi
program="$1"
shift
# Without a display nothing was measured: a skip (exit 77, which CTest shows as
# skipped), unless the run requires rendering.
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY and no xvfb-run: run under xvfb-run (scripts/test.sh does)"
  [ -n "${VORN_REQUIRE_RENDERING:-}" ] && exit 1
  exit 77
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Line-buffered, so that what is written shows when it is written.
QT_QPA_PLATFORM=xcb stdbuf -oL -eL "$program" "$@" >"$log" 2>&1 &
pid=$!
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# Start-up: load the plug-ins and the files, show the window, draw it. On a
# busy machine that takes a while: wait until two seconds pass quietly (at
# most a minute), then measure.
hz=$(getconf CLK_TCK)
sleep 3
for _ in $(seq 30); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "VornWorkbench ended during start-up:"
    cat "$log"
    exit 1
  fi
  before=$(cpu_ticks)
  sleep 2
  [ $(($(cpu_ticks) - before)) -le $((hz / 25)) ] && break
done
lines_before=$(wc -l <"$log")
ticks_before=$(cpu_ticks)
sleep 10
ticks_after=$(cpu_ticks)
lines_after=$(wc -l <"$log")
kill "$pid"
wait "$pid" 2>/dev/null
used=$((ticks_after - ticks_before))
lines=$((lines_after - lines_before))
# 2 % of one core over 10 s is 0.2 s of CPU time.
limit=$((hz / 5))
echo "idle for 10 s: ${used} of ${hz} ticks a second used (limit ${limit}), ${lines} lines written"
status=0
if [ "$used" -gt "$limit" ]; then
  echo "FAILED: the idle workbench keeps working"
  status=1
fi
if [ "$lines" -gt 0 ]; then
  echo "FAILED: the idle workbench keeps writing:"
  tail -n 20 "$log"
  status=1
fi
exit $status
