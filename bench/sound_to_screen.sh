#!/usr/bin/env bash
# Sound-to-screen delay of zelm beside cava: the shared latency probe
# (LATPROBE, default ../shared/latprobe/run.sh beside the checkout; read its
# header), run RUNS times (default 3) for each scene, one probe run holding
# both programs on one sound server. Prints each run's figures side by side,
# zelm's --stats of its line-in, and then the ranges over the runs.
#   bench/sound_to_screen.sh [RUNS]      SCENES="bars meters" ZELM=build/zelm NB=20
# bars: the bars scene (F2), the probe's default region; meters: the level
# meters (Alt+F1), the two bars across the top of the picture. Needs root
# (the probe pins itself to cores 0-3), Xvfb, PulseAudio, cava, and the shared
# probe: ../shared/latprobe/ beside the main clone (or LATPROBE=).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
# shellcheck source=bench/shared_file.sh
source "$root/bench/shared_file.sh"
probe=${LATPROBE:-$(shared_file latprobe/run.sh)}
[ -n "$probe" ] && [ -f "$probe" ] || { echo "sound_to_screen: no probe at $probe (set LATPROBE)" >&2; exit 2; }
command -v cava >/dev/null || { echo "sound_to_screen: cava is missing (scripts/install-deps bench)" >&2; exit 2; }
export ZELM_REAL=${ZELM:-$root/build/zelm}
[ -x "$ZELM_REAL" ] || { echo "sound_to_screen: no zelm at $ZELM_REAL (scripts/build)" >&2; exit 2; }
out=${OUT:-/tmp/sound_to_screen/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"

# The probe starts zelm with the bars scene's keys; this stands in for zelm
# and puts the scene's keys in their place (exec: the window keeps the PID).
wrapper=$out/zelm-scene
cat >"$wrapper" <<'WRAP'
#!/usr/bin/env bash
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = --keys ]; then args+=(--keys "$ZELM_KEYS"); shift 2; else args+=("$1"); shift; fi
done
exec "$ZELM_REAL" "${args[@]}"
WRAP
chmod +x "$wrapper"

# "name min median max" of a report's summary line.
figures() { sed -n "s/.*$2.*n=[0-9]* min \([-0-9.]*\)  median \([-0-9.]*\)  max \([-0-9.]*\).*/$1 \1 \2 \3/p" "$3" | head -1; }

summary=$out/summary.txt
: >"$summary"
for scene in ${SCENES:-bars meters}; do
  case $scene in
    bars) keys="C@1 F2@2"; region=0,300,640,172; top=450; threshold=3000 ;;
    meters) keys="C@1 F2@2 Alt+F1@3"; region=0,0,640,60; top=60; threshold=${METERS_THRESHOLD:-1500} ;;
    *) echo "sound_to_screen: unknown scene $scene (bars, meters)" >&2; exit 2 ;;
  esac
  for run in $(seq "$runs"); do
    dir=$out/$scene-$run
    ZELM_KEYS=$keys ZELM=$wrapper ZREGION=$region ZTOP=$top ZTHR=$threshold OUT=$dir LP=$out/lp \
      bash "$probe" >"$dir.log" 2>&1 || { echo "$scene run $run: the probe failed, see $dir.log" >&2; continue; }
    z=$(figures zelm "zelm latency P -> first strong change" "$dir/report.txt")
    c=$(figures cava "cava first write after P" "$dir/report.txt")
    echo "$scene $run $z $c" >>"$summary"
    printf '%-6s run %d   zelm min %6s median %6s max %6s ms   cava min %6s median %6s max %6s ms\n' \
      "$scene" "$run" $(echo "$z" | cut -d' ' -f2-4) $(echo "$c" | cut -d' ' -f2-4)
    grep -h 'stats: line-in\|stats: card ring' "$dir/zelm.log" | sed 's/^/              /'
  done
done

echo "ranges over the runs (min / median / max, ms):"
awk '{ k = $1; n[k]++
       for (i = 0; i < 6; i++) { v = $(4 + i + (i >= 3)); if (n[k] == 1 || v < lo[k, i]) lo[k, i] = v; if (n[k] == 1 || v > hi[k, i]) hi[k, i] = v } }
     END { for (k in n) printf "  %-6s %d runs   zelm %s-%s / %s-%s / %s-%s   cava %s-%s / %s-%s / %s-%s\n", k, n[k],
             lo[k,0], hi[k,0], lo[k,1], hi[k,1], lo[k,2], hi[k,2], lo[k,3], hi[k,3], lo[k,4], hi[k,4], lo[k,5], hi[k,5] }' "$summary"
echo "runs in $out"
