#!/usr/bin/env bash
# Frame rate and CPU use of the program in a real window under Xvfb: random
# mode in a 960x720 window at the default 70 passes a second for 30 s, then
# unpaced (--fps 0) for 5 s. Prints the figures; needs Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zelm=${ZELM:-$root/build/zelm}
seconds=${SECONDS_PACED:-30}
display=:$((200 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display
skip="Esc@start Esc@start Esc@start"

measure() {  # label, frames, extra options...
  local label=$1 frames=$2; shift 2
  local start end err
  err=$(mktemp)
  start=$(date +%s.%N)
  "$zelm" MUTE --scale 3 --stats --frames "$frames" --keys "$skip" "$@" </dev/null >/dev/null 2>"$err"
  end=$(date +%s.%N)
  local cpu passes rate
  cpu=$(sed -n 's/^stats: cpu seconds //p' "$err")
  passes=$(sed -n 's/^stats: passes \([0-9]*\)$/\1/p' "$err")
  rate=$(sed -n 's/^stats: passes a second //p' "$err")
  echo "$label: $passes passes, $rate passes a second, cpu $cpu s over $(echo "$end - $start" | bc) s wall:" \
       "$(echo "scale=2; 100 * $cpu / ($end - $start)" | bc) % of one core"
  grep '^stats: pass time' "$err" | sed "s/^/$label: /"
  rm -f "$err"
}

measure "fps 70" $((seconds * 70))
measure "fps 0" 100000 --fps 0 &
unpaced=$!
sleep 5
"${X11_CLOSE:-$root/build/tests/x11_close}" ZELM 5 || true
wait $unpaced || true
