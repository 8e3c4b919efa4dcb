# Sourced by the benchmarks that use the shared peer tools. shared_file REL
# prints the path of shared/REL, which sits beside the project's main clone
# (a worktree finds it from there), or nothing. Needs $root.
shared_file() {
    local common c
    common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    for c in "$root/../shared" "${common:+$common/../../shared}"; do
        [ -n "$c" ] && [ -f "$c/$1" ] && { echo "$c/$1"; return 0; }
    done
    return 0  # not found: the caller says what is missing
}
