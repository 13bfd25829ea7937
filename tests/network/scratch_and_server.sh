# Sourced by the network test scripts. start_scratch_and_server NAME SERVER DATABASE makes a
# scratch directory ($work) that goes on exit together with every process whose pid is added to
# `pids` (killed), and starts lectio-server there on a free port of this computer; its address is
# left in $url and its pid in $server_pid. On exit the server and every program of ours handed to
# own_started are stopped and judged (own_programs.sh): one that ends badly fails the script.
# shellcheck source=tests/common/own_programs.sh
source "$(dirname "${BASH_SOURCE[0]}")/../common/own_programs.sh"

start_scratch_and_server() {
    work="$(mktemp -d "/tmp/lectio-$1-XXXXXX")"
    pids=()
    trap stop_scratch_and_processes EXIT
    "$2" --database "$3" --listen 127.0.0.1:0 --password-cost minimum \
        >"$work/server.out" 2>"$work/server.err" &
    server_pid=$!
    own_started "$server_pid" lectio-server "$work/server.err"
    for _ in $(seq 200); do grep -q "listening on" "$work/server.out" && break; sleep 0.05; done
    local port
    port="$(sed -n 's/.*listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/server.out")"
    [ -n "$port" ] || { echo "lectio-server did not start:"; cat "$work/server.err"; exit 1; }
    url="ws://127.0.0.1:$port/v1"
}

stop_scratch_and_processes() {
    local status=$?
    stop_own_programs || status=1
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
