# Sourced by test scripts.
#   fail_with_logs DIR MESSAGE...   prints FAIL: MESSAGE and the last 25 lines of every DIR/*.log
#                                   to standard error, then exits with 1
fail_with_logs() {
    local dir=$1 log
    shift
    echo "FAIL: $*" >&2
    for log in "$dir"/*.log; do
        [ -f "$log" ] || continue
        echo "--- $(basename "$log") (last lines)" >&2
        tail -n 25 "$log" >&2
    done
    exit 1
}
