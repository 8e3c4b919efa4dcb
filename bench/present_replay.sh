#!/usr/bin/env bash
# The presenting paths fed the same pictures: a headless run of the peer
# runbook's song dumps every pass (30 s, all its scenes), and each path shows
# that sequence in a window on Xvfb 1920x1080 at 70.09 Hz, counting its own
# CPU and the X server's. A live run (bench/present_cost.sh) picks its scenes
# at random, so its figures spread with the scenes; these do not.
#
#   bench/present_replay.sh                 every path and size, ROUNDS=2
#   PATHS="x11 surface" SIZES="960x720" bench/present_replay.sh
# Knobs: DUR seconds a measurement (30)  BENCH work dir  RUNBOOK=path.
# Needs root (the runbook's Xvfb), scripts/install-deps bench, and the shared
# peer tools: ../shared/peerbench/RUNBOOK.sh beside the main clone (or RUNBOOK=).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELM_BUILD_DIR:-$root/build}
zelm=${ZELM:-$build/zelm}
replay=${REPLAY:-$build/bench/zelm_present_replay}
paths=${PATHS:-surface x11}
sizes=${SIZES:-640x480 960x720 1920x1080}
rounds=${ROUNDS:-2}
span=${DUR:-30}
export BENCH=${BENCH:-$build/peerbench-replay} SKIP_INSTALL=1 XRES=1920x1080x24
[ -x "$replay" ] || { echo "present_replay: no $replay (scripts/build first)" >&2; exit 2; }
# shellcheck source=bench/runbook_functions.sh
source "$root/bench/runbook_functions.sh" present_replay
make_signal
dumps=$BENCH/dumps
if [ "$(ls "$dumps" 2>/dev/null | wc -l)" != 2100 ]; then
    rm -rf "$dumps"
    mkdir -p "$dumps"
    "$zelm" --headless --no-config --input "$WAV" --frames 2100 --dump "$dumps" >/dev/null 2>"$LOGS/replay-dump.log" ||
        { echo "present_replay: the headless run failed: $(cat "$LOGS/replay-dump.log")" >&2; exit 1; }
fi
start_xvfb
rows=$BENCH/replay.tsv
: >"$rows"
for round in $(seq "$rounds"); do
    for size in $sizes; do
        for path in $paths; do
            line=$("$replay" "$dumps" "$path" "${size%x*}" "${size#*x}" "$span" "$XVFB_PID") ||
                { echo "present_replay: $path $size failed" >&2; exit 1; }
            echo "round $round  $line"
            echo "$size $path $line" | awk '{ print $1 "\t" $2 "\t" $8 "\t" $12 }' >>"$rows"
        done
    done
done
echo
awk -F'\t' '{ k = $1 " " $2; n[k]++; z[k] += $3; x[k] += $4; s = $3 + $4; if (!(k in lo) || s < lo[k]) lo[k] = s; if (s > hi[k]) hi[k] = s }
END { for (k in n) printf "%-20s presenter %5.2f %%  X server %5.2f %%  sum %5.2f %% (%.2f-%.2f)\n", k, z[k] / n[k], x[k] / n[k], (z[k] + x[k]) / n[k], lo[k], hi[k] }' "$rows" | sort
