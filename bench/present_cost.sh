#!/usr/bin/env bash
# The cost of each way of presenting, counted where it falls: zelm's own CPU
# and the X server's, at 640x480, 960x720 and full screen 1920x1080, as a user
# runs it (monitor input of a looped song on a private PulseAudio server, Xvfb
# 1920x1080). The peer runbook's functions set up the servers and the song.
#
#   bench/present_cost.sh                      every path and size, ROUNDS=2
#   (path "auto" leaves the choice to zelm)
#   PATHS="x11 surface" SIZES="960x720" bench/present_cost.sh
# Prints one line a measurement and then the mean of each path and size.
# Needs root, scripts/install-deps bench, and the shared peer tools:
# ../shared/peerbench/RUNBOOK.sh beside the main clone (or RUNBOOK=); DUR seconds a window (15).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zelm=${ZELM:-$root/build/zelm}
paths=${PATHS:-surface x11 renderer}
sizes=${SIZES:-640x480 960x720 1920x1080}
rounds=${ROUNDS:-2}
span=${DUR:-15}
export BENCH=${BENCH:-$root/build/peerbench-present} SKIP_INSTALL=1 XRES=1920x1080x24
# shellcheck source=bench/runbook_functions.sh
source "$root/bench/runbook_functions.sh" present_cost
make_signal
start_pulse
start_player
start_xvfb

# CPU of every thread of a process in nanoseconds (the scheduler's own count).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
options_for() {
    case $1 in
    640x480) echo "--scale 2" ;;
    960x720) echo "--scale 3" ;;
    1920x1080) echo "--fullscreen" ;;
    *) echo "present_cost: unknown size $1" >&2; return 1 ;;
    esac
}

rows=$BENCH/present.tsv
: >"$rows"
for round in $(seq "$rounds"); do
    for size in $sizes; do
        for path in $paths; do
            # shellcheck disable=SC2046
            start_bg "$LOGS/present-$path-$size.log" env ZELM_PRESENT="${path#auto}" "$zelm" $(options_for "$size")
            pid=$LASTPID
            nap 4
            alive "$XVFB_PID" && alive "$PULSE_PID" || { echo "present_cost: the X server or the sound server has gone" >&2; exit 1; }
            alive "$pid" || { echo "zelm ended early ($path $size): $(cat "$LOGS/present-$path-$size.log")" >&2; exit 1; }
            t0=$(now_ns); z0=$(cpu_ns "$pid"); x0=$(cpu_ns "$XVFB_PID"); a0=$(cpu_ns "$PULSE_PID")
            nap "$span"
            t1=$(now_ns); z1=$(cpu_ns "$pid"); x1=$(cpu_ns "$XVFB_PID"); a1=$(cpu_ns "$PULSE_PID")
            rss=$(awk '/^VmHWM/{printf "%.1f", $2 / 1024}' /proc/"$pid"/status)
            threads=$(awk '/^Threads/{print $2}' /proc/"$pid"/status)
            fallback=$(grep -c 'presenting through the window surface' "$LOGS/present-$path-$size.log" || true)
            alive "$XVFB_PID" && alive "$PULSE_PID" || { echo "present_cost: the X server or the sound server has gone" >&2; exit 1; }
            stop_pid "$pid"
            awk -v r="$round" -v s="$size" -v p="$path" -v t="$((t1 - t0))" -v z="$((z1 - z0))" -v x="$((x1 - x0))" \
                -v a="$((a1 - a0))" -v rss="$rss" -v th="$threads" -v fb="$fallback" 'BEGIN {
                printf "%s\t%s\t%s\t%.2f\t%.2f\t%.2f\t%s\t%s\t%s\n", r, s, p, 100 * z / t, 100 * x / t, 100 * a / t, rss, th, fb }' |
                tee -a "$rows" | awk -F'\t' '{ printf "round %s  %-9s %-8s zelm %5s %%  X server %5s %%  sum %5.2f %%  sound server %5s %%  rss %s MiB  threads %s%s\n",
                    $1, $2, $3, $4, $5, $4 + $5, $6, $7, $8, ($9 > 0 ? "  FELL BACK" : "") }'
        done
    done
done
echo
awk -F'\t' '{ k = $2 " " $3; n[k]++; z[k] += $4; x[k] += $5; if (!(k in lo) || $4 + $5 < lo[k]) lo[k] = $4 + $5; if ($4 + $5 > hi[k]) hi[k] = $4 + $5 }
END { for (k in n) printf "%-20s zelm %5.2f %%  X server %5.2f %%  sum %5.2f %% (%.2f-%.2f)\n", k, z[k] / n[k], x[k] / n[k], (z[k] + x[k]) / n[k], lo[k], hi[k] }' "$rows" | sort
