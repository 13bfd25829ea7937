# Sourced by the test scripts that start our own long-running programs (lectio, lectio-server) in
# the background. Each is stopped as the end of a session or a service manager stops it: SIGTERM,
# which it answers by ending cleanly with status 0. How it ended is judged: a non-zero status or
# a death by a signal fails the test, with the end of what the program wrote. Under the
# sanitizers a report ends a program with SIGABRT, LeakSanitizer's at exit among them.
#   own_started PID NAME LOG   after starting one in the background
#   stop_own PID               stops and judges that one now
#   stop_own_programs          stops and judges every one still held, the last started first
# stop_own and stop_own_programs return 1 when one ended badly, having said how.
own_pids=()
own_names=()
own_logs=()

own_started() {
    own_pids+=("$1")
    own_names+=("$2")
    own_logs+=("$3")
}

stop_own() {
    local i
    for i in "${!own_pids[@]}"; do
        [ "${own_pids[$i]}" = "$1" ] || continue
        local pid="${own_pids[$i]}" name="${own_names[$i]}" log="${own_logs[$i]}" status=0 how=""
        unset "own_pids[$i]" "own_names[$i]" "own_logs[$i]"
        kill -TERM "$pid" 2>/dev/null || true
        # The shell reaps its children as they end, so the pid answers until this one has.
        for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
            how="did not end within 30 s of SIGTERM"
        fi
        wait "$pid" || status=$?
        if [ -z "$how" ] && [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
            how="was killed by signal $((status - 128)) ($(kill -l "$((status - 128))"))"
        elif [ -z "$how" ] && [ "$status" != 0 ]; then
            how="exited with status $status"
        fi
        [ -n "$how" ] || return 0
        echo "--- $name (pid $pid) $how; the end of what it wrote ($log):"
        tail -n 60 "$log" 2>/dev/null || true
        return 1
    done
    echo "--- stop_own: $1 is not a program started with own_started"
    return 1
}

stop_own_programs() {
    local status=0 i
    local order=("${!own_pids[@]}")
    for ((i = ${#order[@]} - 1; i >= 0; i--)); do
        stop_own "${own_pids[${order[$i]}]}" || status=1
    done
    return "$status"
}
