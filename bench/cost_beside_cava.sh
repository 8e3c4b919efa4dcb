#!/usr/bin/env bash
# What zelm costs beside cava, measured as a user runs both: the peer
# runbook's custom mode puts zelm (monitor input, a 960x720 window under Xvfb)
# and cava (tmux 200x50) on one private PulseAudio server playing one looped
# song, side by side in one run, and reports for each the CPU of the process,
# of the sound server and of the display side (Xvfb, or cava's tmux), with
# peak RSS and threads. Then a headless render of the same song: its peak RSS,
# threads and sockets (none: it talks to no server).
#
#   bench/cost_beside_cava.sh            one run
#   RUNS=3 bench/cost_beside_cava.sh     three runs (the order of the two
#                                        alternates), then the ranges
#   CAVA=cava70 bench/cost_beside_cava.sh   cava at 70 frames a second (default: its own 60)
# Knobs: ZELM=path  ZELM_ARGS="--scale 3"  RUNBOOK=path/RUNBOOK.sh  DUR  WARMUP
#        XRES  BENCH=work dir (default build/peerbench). Needs root (the runbook
#        starts its own servers), scripts/install-deps bench, and the shared
#        peer tools: ../shared/peerbench/RUNBOOK.sh beside the main clone (or RUNBOOK=).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zelm=${ZELM:-$root/build/zelm}
zelm_args=${ZELM_ARGS:-}
runs=${RUNS:-1}
cava_peer=${CAVA:-cava}
export BENCH=${BENCH:-$root/build/peerbench}
export SKIP_INSTALL=1 DUR=${DUR:-30} WARMUP=${WARMUP:-8}

# shellcheck source=bench/shared_file.sh
source "$root/bench/shared_file.sh"
runbook=${RUNBOOK:-$(shared_file peerbench/RUNBOOK.sh)}
[ -f "$runbook" ] || { echo "cost_beside_cava: no RUNBOOK.sh (set RUNBOOK=)" >&2; exit 2; }
[ -x "$zelm" ] || { echo "cost_beside_cava: no $zelm (scripts/build first)" >&2; exit 2; }
command -v cava >/dev/null || { echo "cost_beside_cava: no cava (scripts/install-deps bench)" >&2; exit 2; }
mkdir -p "$BENCH"
table=$BENCH/cost.tsv
: >"$table"

# PEER lines of the runbook -> "name cpu rss_peak pulse side threads"
peer_fields() {
    sed -n 's/^PEER \([^ ]*\) *cpu= *\([^%]*\)%  rss_peak= *\([^ ]*\) MiB.*pulse_cpu= *\([^%]*\)%  display_side_cpu= *\([^%]*\)%.*threads=\([0-9]*\).*/\1 \2 \3 \4 \5 \6/p'
}

# A headless render of the runbook's song with its servers' addresses still
# set: peak RSS and the most threads and sockets seen while it ran.
headless() {
    local wav=$BENCH/test60.wav dumps=$BENCH/headless-dumps pid hwm=0 thr=0 sock=0 h t s
    rm -rf "$dumps"; mkdir -p "$dumps"
    # shellcheck disable=SC2086
    "$zelm" --headless --input "$wav" --dump "$dumps" --dump-every 70 $zelm_args >/dev/null 2>"$BENCH/headless.stderr" &
    pid=$!
    while [ -r /proc/$pid/status ] && ! grep -q '^State:.*Z' /proc/$pid/status 2>/dev/null; do
        h=$(awk '/^VmHWM/{print $2}' /proc/$pid/status 2>/dev/null || echo 0)
        t=$(awk '/^Threads/{print $2}' /proc/$pid/status 2>/dev/null || echo 0)
        s=$(ls -l /proc/$pid/fd 2>/dev/null | grep -c 'socket:' || true)
        [ "${h:-0}" -gt "$hwm" ] && hwm=$h
        [ "${t:-0}" -gt "$thr" ] && thr=$t
        [ "${s:-0}" -gt "$sock" ] && sock=$s
        sleep 0.05
    done
    wait $pid || { echo "headless render failed: $(cat "$BENCH/headless.stderr")" >&2; return 1; }
    printf 'headless - %s - - %s sockets=%s frames=%s\n' "$(awk -v k="$hwm" 'BEGIN{printf "%.1f", k/1024}')" \
        "$thr" "$sock" "$(ls "$dumps" | wc -l)"
}

for run in $(seq "$runs"); do
    if [ $((run % 2)) = 1 ]; then order=("$cava_peer" custom); else order=(custom "$cava_peer"); fi
    log=$BENCH/runbook-$run.log
    # The runbook needs its servers' environment around zelm: it runs the
    # command with the pulse and X addresses it set up.
    CUSTOM_NAME=zelm CUSTOM_MODE=x11 CUSTOM_CMD="$zelm $zelm_args" RESULTS=$BENCH/results.tsv \
        bash "$runbook" "${order[@]}" >"$log.out" 2>"$log" || true
    grep '^PEER' "$log.out" | peer_fields | sed "s/^cava70 /cava /; s/^/$run /" >>"$table"
    # The song the runbook made, rendered without a window (its servers are gone by now,
    # but PULSE_SERVER and DISPLAY still name where they were).
    PULSE_SERVER=unix:$BENCH/run/pulse.sock DISPLAY=:99 headless | sed "s/^/$run /" >>"$table"
done

awk '
function lo(k) { return (k in mn) ? mn[k] : "NA" }
function rng(k) { if (!(k in mn)) return "NA"; return mn[k] == mx[k] ? mn[k] : mn[k] "-" mx[k] }
function keep(k, v) { if (v == "NA" || v == "-") return; v += 0; if (!(k in mn) || v < mn[k]) mn[k] = v; if (!(k in mx) || v > mx[k]) mx[k] = v }
{
    run = $1; name = $2
    printf "run %s  %-8s cpu=%5s%%  sound_server=%5s%%  display_side=%5s%%  sum=%5s%%  rss_peak=%5s MiB  threads=%s%s\n",
        run, name, $3, $5, $6, ($3 == "-" ? "-" : sprintf("%.1f", $3 + $5 + $6)), $4, $7, (NF > 7 ? "  " $8 " " $9 : "")
    keep(name "cpu", $3); keep(name "rss", $4); keep(name "pulse", $5); keep(name "side", $6); keep(name "thr", $7)
    if ($3 != "-") { s[run, name] = $3 + $5 + $6; c[run, name] = $3; p[run, name] = $5 }
    runs[run] = 1
}
END {
    print ""
    for (r in runs) {
        if (!((r, "zelm") in s) || !((r, "cava") in s)) { printf "run %s: a peer is missing, see the runbook log\n", r; continue }
        keep("ratio", sprintf("%.0f", 100 * s[r, "zelm"] / s[r, "cava"]))
        keep("zsum", s[r, "zelm"]); keep("csum", s[r, "cava"])
        keep("pdiff", sprintf("%.1f", p[r, "zelm"] - p[r, "cava"]))
        ok_cpu += c[r, "zelm"] <= c[r, "cava"]; ok_pulse += p[r, "zelm"] <= p[r, "cava"] + 0.3
        ok_sum += s[r, "zelm"] <= 0.8 * s[r, "cava"]; n++
    }
    printf "ranges over %d run(s):\n", n
    printf "  zelm  cpu %s %%  sound server %s %%  display side %s %%  sum %s %%  rss_peak %s MiB  threads %s\n",
        rng("zelmcpu"), rng("zelmpulse"), rng("zelmside"), rng("zsum"), rng("zelmrss"), rng("zelmthr")
    printf "  cava  cpu %s %%  sound server %s %%  display side %s %%  sum %s %%  rss_peak %s MiB  threads %s\n",
        rng("cavacpu"), rng("cavapulse"), rng("cavaside"), rng("csum"), rng("cavarss"), rng("cavathr")
    printf "  headless  rss_peak %s MiB  threads %s\n", rng("headlessrss"), rng("headlessthr")
    printf "  zelm sum / cava sum %s %%; zelm sound server - cava sound server %s points\n", rng("ratio"), rng("pdiff")
    printf "checks: zelm cpu <= cava cpu in %d/%d; sound server <= cava + 0.3 in %d/%d; sum <= 80%% of cava in %d/%d;", ok_cpu, n, ok_pulse, n, ok_sum, n
    printf " window rss <= 24 MiB: %s; threads <= 8: %s; headless rss <= 12 MiB: %s\n",
        (mx["zelmrss"] <= 24 ? "yes" : "no"), (mx["zelmthr"] <= 8 ? "yes" : "no"), (mx["headlessrss"] <= 12 ? "yes" : "no")
}' "$table"
echo "rows: $table; runbook logs and screenshots: $BENCH"
