# Sourced by the benchmarks that use the peer runbook's functions (its
# servers, its song): finds RUNBOOK.sh (RUNBOOK=, else shared/ beside the
# project's main clone, which a worktree finds from there), sources it and
# enters $BENCH. Needs $root and $BENCH; $1 names the caller in messages.
# shellcheck source=bench/shared_file.sh
source "$root/bench/shared_file.sh"
runbook=${RUNBOOK:-$(shared_file peerbench/RUNBOOK.sh)}
[ -f "$runbook" ] || { echo "$1: no RUNBOOK.sh (set RUNBOOK=)" >&2; exit 2; }
# shellcheck disable=SC1090
RUNBOOK_SOURCE_ONLY=1 source "$runbook"
set +eu  # the runbook's functions are written for neither
mkdir -p "$BENCH" "$RUN" "$LOGS" "$SHOTS" "$CFG" "$HOME"
cd "$BENCH" || exit 1
