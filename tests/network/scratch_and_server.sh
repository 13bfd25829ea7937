# Sourced by the network test scripts. start_scratch_and_server NAME SERVER DATABASE makes a
# scratch directory ($work) that goes on exit together with every process whose pid is added to
# `pids`, and starts lectio-server there on a free port of this computer; its address is left in
# $url.
start_scratch_and_server() {
    work="$(mktemp -d "/tmp/lectio-$1-XXXXXX")"
    pids=()
    trap stop_scratch_and_processes EXIT
    "$2" --database "$3" --listen 127.0.0.1:0 --password-cost minimum \
        >"$work/server.out" 2>"$work/server.err" &
    pids+=($!)
    for _ in $(seq 200); do grep -q "listening on" "$work/server.out" && break; sleep 0.05; done
    local port
    port="$(sed -n 's/.*listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/server.out")"
    [ -n "$port" ] || { echo "lectio-server did not start:"; cat "$work/server.err"; exit 1; }
    url="ws://127.0.0.1:$port/v1"
}

stop_scratch_and_processes() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
