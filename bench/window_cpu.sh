#!/usr/bin/env bash
# Frame rate and CPU use of the program in a real window under Xvfb: random
# mode in a 960x720 window at the default 70 passes a second, CPU measured
# over 30 s of the running loop (from /proc, start-up excluded), then the
# same unpaced (--fps 0) for 5 s. Prints the figures; needs Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zelm=${ZELM:-$root/build/zelm}
close=${X11_CLOSE:-$root/build/tests/x11_close}
seconds=${SECONDS_MEASURED:-30}
display=:$((200 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display
# CPU time of every thread of the process in nanoseconds (the scheduler's
# own count, finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%.0f", s}'; }

measure() {  # label, seconds, extra options...
  local label=$1 span=$2; shift 2
  local err pid t0 t1 c0 c1
  err=$(mktemp)
  # Three keys skip the start-up pause and the intro's two waits.
  "$zelm" MUTE --scale 3 --stats --keys "Esc@start Esc@start Esc@start" "$@" </dev/null >/dev/null 2>"$err" &
  pid=$!
  sleep 3
  c0=$(cpu_ns $pid); t0=$(date +%s.%N)
  sleep "$span"
  c1=$(cpu_ns $pid); t1=$(date +%s.%N)
  "$close" "ZELM - Esc quits, Alt+Enter full screen" 5 || kill $pid
  wait $pid || true
  echo "$label: $(echo "scale=3; ($c1 - $c0) / 1000000000" | bc) s of CPU over $(echo "scale=1; ($t1 - $t0) / 1" | bc) s:" \
       "$(echo "scale=2; 100 * ($c1 - $c0) / 1000000000 / ($t1 - $t0)" | bc) % of one core"
  sed -n "s/^stats: /$label: /p" "$err"
  rm -f "$err"
}

measure "fps 70" "$seconds"
measure "fps 0" 5 --fps 0
